#include "render/render_stack.hpp"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <system_error>

#include "common/error_text.hpp"
#include "common/output.hpp"
#include "net/safe_url.hpp"
#include "render/browser_profiles.hpp"
#include "render/html_print.hpp"
#include "render/render_worker.hpp"
#include "render/viewer_capture.hpp"

namespace kivotos::render {

namespace {
// The caller gave up waiting: the render thread is taken as stuck.
class WatchdogTimeout : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Whole seconds as "150", shorter test limits as "0.5".
std::string seconds_text(std::chrono::milliseconds limit) {
    if (limit.count() % 1000 == 0) return std::to_string(limit.count() / 1000);
    std::string s = std::to_string(static_cast<double>(limit.count()) / 1000.0);
    s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

// Names a browser process of ours may have when none was launched yet.
const std::vector<std::string> DEFAULT_IMAGE_NAMES = {"msedge.exe", "msedge", "chromium", "chrome"};

void discard(const std::filesystem::path& work_file) {
    std::error_code ec;
    std::filesystem::remove(work_file, ec);
}

RenderResult run_on(std::shared_ptr<RenderWorker>& worker, const RenderOptions& options,
                    RenderWorker::Work work, std::chrono::milliseconds limit) {
    if (!worker || !worker->alive()) worker = RenderWorker::start(options);
    auto future = worker->submit(std::move(work));
    if (future.wait_for(limit) != std::future_status::ready)
        throw WatchdogTimeout("render worker busy for more than " + seconds_text(limit) + "s");
    return future.get();
}
}  // namespace

std::filesystem::path render_work_file(const std::filesystem::path& target) {
    auto work = target;
    work += ".part";
    return work;
}

RenderStack::RenderStack(RenderOptions options) : options_(std::move(options)) {}

RenderStack::~RenderStack() {
    // A stack that goes away must not leave its browser running.
    close_browser();
}

bool RenderStack::has_render_thread() const {
    return worker_ != nullptr;
}

void RenderStack::kill_browser_processes() {
    std::vector<platform::Pid> ids;
    std::vector<std::string> names;
    if (worker_) {
        ids = worker_->take_pids();
        names = worker_->image_names();
    }
    if (names.empty()) names = DEFAULT_IMAGE_NAMES;
    for (const auto& name : names)
        for (auto child : platform::child_processes_named(platform::current_pid(), name))
            ids.push_back(child);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    for (auto id : ids) {
        // Looked up again right before acting: the id may by now belong to another program.
        auto image = platform::process_executable_name(id);
        if (!image || std::find(names.begin(), names.end(), *image) == names.end()) continue;
        platform::kill_process_tree(id);
    }
}

void RenderStack::reset() {
    kill_browser_processes();
    if (worker_) worker_->stop();
    worker_.reset();
}

bool RenderStack::run_guarded(const Job& job, std::string_view mark, const std::function<void()>& discard) {
    const std::string m(mark);
    for (bool restart_allowed = true;; restart_allowed = false) {
        RenderResult result;
        try {
            result = run_on(worker_, options_, job, options_.timings.watchdog);
        } catch (const WatchdogTimeout&) {
            log(LineKind::warn,
                "    Mark " + m + ": rendering stuck for over " + seconds_text(options_.timings.watchdog) +
                    "s - killing the headless browser and moving on. The document stays in the pending list "
                    "(with its "
                    "link) and will be retried on the next run.");
            reset();
            discard();
            return false;
        } catch (const std::exception& e) {
            log(LineKind::err, "    Failed to render page to PDF for mark " + m + ": " +
                                   net::safe_err(exception_text(e)) + ". Skipped.");
            reset();
            discard();
            return false;
        }
        if (result != RenderResult::crashed) return result == RenderResult::saved;
        reset();
        if (!restart_allowed) {
            log(LineKind::err,
                "    Browser crashed again on mark " + m + " - skipped, will retry on the next run.");
            discard();
            return false;
        }
        log(LineKind::warn,
            "    Browser crashed while rendering mark " + m + " - restarting Edge and retrying...");
    }
}

bool RenderStack::render_page_to_pdf(std::string_view url, const std::filesystem::path& target,
                                     std::string_view mark, std::string_view afm) {
    std::string u(url), m(mark), a(afm);
    auto capture_timings = options_.timings.capture;
    return run_guarded(
        [=](RenderWorker& worker) {
            return capture_viewer_page([&worker]() -> cdp::Browser& { return worker.browser(); }, u, target,
                                       m, a, capture_timings);
        },
        mark, [&target] { discard(render_work_file(target)); });
}

std::optional<std::string> RenderStack::print_html_to_pdf(std::string_view html, std::string_view mark) {
    // Shared with the job: an abandoned job may still write into it after we return.
    auto printed = std::make_shared<std::string>();
    auto page = std::make_shared<const std::string>(html);
    const std::string m(mark);
    const auto limit = options_.timings.capture.page_load;
    const bool saved = run_guarded(
        [=](RenderWorker& worker) {
            return render::print_html_page([&worker]() -> cdp::Browser& { return worker.browser(); }, *page,
                                           *printed, limit, m);
        },
        mark, [] {});
    if (!saved) return std::nullopt;
    return std::move(*printed);
}

void RenderStack::close_browser() {
    if (worker_) {
        auto limit = options_.timings.close_limit;
        try {
            run_on(
                worker_, options_,
                [limit](RenderWorker& worker) {
                    worker.close_browser(limit);
                    return RenderResult::saved;
                },
                limit);
        } catch (...) {
            // A browser that will not close is killed by the reset below.
        }
        reset();
    }
    cleanup_browser_profiles(options_.temp_dir.empty() ? platform::temp_dir() : options_.temp_dir);
}

RenderStack& process_render_stack() {
    static RenderStack* stack = new RenderStack();
    return *stack;
}

bool render_page_to_pdf(std::string_view url, const std::filesystem::path& target, std::string_view mark,
                        std::string_view afm) {
    return process_render_stack().render_page_to_pdf(url, target, mark, afm);
}

std::optional<std::string> print_html_to_pdf(std::string_view html, std::string_view mark) {
    return process_render_stack().print_html_to_pdf(html, mark);
}

void close_browser() {
    process_render_stack().close_browser();
}

}  // namespace kivotos::render

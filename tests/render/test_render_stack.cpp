// The render stack's machinery: watchdog, reset, one restart after a crash, closing
// and the clean-up of profile folders.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "cdp/browser.hpp"
#include "platform/platform.hpp"
#include "render/browser_profiles.hpp"
#include "render/render_stack.hpp"
#include "render/render_test_support.hpp"
#include "support/sim.hpp"
#include "support/temp_dir.hpp"

namespace kivotos::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr const char* AFM = "099887766";

json page(const std::string& path, const std::string& body) {
    return {{"host", "viewer.localhost"},
            {"path", path},
            {"headers", {{"Content-Type", "text/html; charset=utf-8"}}},
            {"body", body}};
}

// Browser processes that are children of this test process.
std::vector<platform::Pid> browser_children() {
    std::vector<platform::Pid> all;
    for (const char* name : {"chromium", "chrome", "msedge", "msedge.exe"})
        for (auto pid : platform::child_processes_named(platform::current_pid(), name)) all.push_back(pid);
    return all;
}

bool all_gone(const std::vector<platform::Pid>& pids, std::chrono::milliseconds within) {
    auto deadline = std::chrono::steady_clock::now() + within;
    for (;;) {
        bool any = false;
        for (auto pid : pids) any = any || platform::process_exists(pid);
        if (!any) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
}

std::vector<std::string> profile_folders(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().rfind(render::BROWSER_PROFILE_PREFIX, 0) == 0)
            names.push_back(e.path().filename().string());
    return names;
}

// Kills the browser each time the page has been requested again, `times` times:
// the render is then surely under way (a launch takes seconds on a loaded machine).
class BrowserKiller {
public:
    BrowserKiller(const Sim& sim, std::string path, int times) {
        sim.clear_requests();
        thread_ = std::thread([this, &sim, path, times] {
            auto deadline = std::chrono::steady_clock::now() + 90s;
            int killed = 0;
            while (killed < times && std::chrono::steady_clock::now() < deadline) {
                int requested = 0;
                for (const auto& r : sim.requests_to("viewer.localhost")) requested += r.path == path;
                if (requested > killed) {
                    std::this_thread::sleep_for(200ms);
                    for (auto pid : browser_children()) platform::kill_process_tree(pid);
                    ++killed;
                }
                std::this_thread::sleep_for(20ms);
            }
            count_ = killed;
        });
    }
    ~BrowserKiller() { join(); }
    int join() {
        if (thread_.joinable()) thread_.join();
        return count_;
    }

private:
    std::thread thread_;
    std::atomic<int> count_{0};
};

class RenderStackTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!cdp::find_browser()) return;
        json routes = json::array();
        routes.push_back(page("/content", "<body>ΑΦΜ 099887766</body>"));
        routes.push_back(page("/never", "<body>nothing here</body>"));
        routes.push_back(
            page("/content-after-3s",
                 "<body>wait<script>setTimeout(() => document.body.append('ΑΦΜ 099887766'), 3000)"
                 "</script></body>"));
        sim_ = Sim::start({{"routes", routes}}).release();
        if (sim_) sim_->apply_env();
    }
    static void TearDownTestSuite() {
        delete sim_;
        sim_ = nullptr;
    }
    void SetUp() override {
        SKIP_WITHOUT_BROWSER();
        ASSERT_NE(sim_, nullptr);
        close_shared_render_stack();
        ASSERT_TRUE(all_gone(browser_children(), 10s)) << "a browser of an earlier test is still running";
    }
    render::RenderOptions options(std::chrono::milliseconds watchdog,
                                  std::chrono::milliseconds content_wait) {
        auto o = short_render_options();
        o.timings.watchdog = watchdog;
        o.timings.capture.content_wait = content_wait;
        o.temp_dir = dir_.path();
        return o;
    }
    std::string url(const std::string& path) { return sim_->origin("viewer.localhost") + path; }

    static Sim* sim_;
    TempDir dir_{"render-stack"};
    LogLines log_;
};
Sim* RenderStackTest::sim_ = nullptr;

TEST_F(RenderStackTest, HangingRenderIsAbandonedAtTheWatchdogAndLeavesNoBrowser) {
    // The page never shows content; the watchdog ends the wait long before the content wait.
    render::RenderStack stack(options(8s, 60s));
    std::set<platform::Pid> seen;
    std::atomic<bool> done{false};
    std::thread watcher([&] {
        while (!done) {
            for (auto pid : browser_children()) seen.insert(pid);
            std::this_thread::sleep_for(50ms);
        }
    });
    auto start = std::chrono::steady_clock::now();
    bool saved = stack.render_page_to_pdf(url("/never"), dir_ / "1.pdf", "1", AFM);
    auto took = std::chrono::steady_clock::now() - start;
    done = true;
    watcher.join();
    EXPECT_FALSE(saved);
    EXPECT_LT(took, 15s);
    EXPECT_TRUE(
        log_.contains("    Mark 1: rendering stuck for over 8s - killing the headless browser and moving on. "
                      "The document stays in the pending list (with its link) and will be retried on the "
                      "next run."))
        << log_.all();
    EXPECT_FALSE(stack.has_render_thread());
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(all_gone({seen.begin(), seen.end()}, 5s)) << "the browser's process tree is gone";
    EXPECT_FALSE(std::filesystem::exists(dir_ / "1.pdf.part"));
    // The killed browser's profile goes once none of its processes names it any more
    // (its helpers may take a moment to die after the main process).
    stack.close_browser();
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!profile_folders(dir_.path()).empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(200ms);
        render::cleanup_browser_profiles(dir_.path());
    }
    EXPECT_TRUE(profile_folders(dir_.path()).empty()) << "the killed browser's profile is cleaned up";
}

TEST_F(RenderStackTest, BrowserKilledOnceIsRestartedAndTheRenderSucceeds) {
    render::RenderStack stack(options(60s, 10s));
    BrowserKiller killer(*sim_, "/content-after-3s", 1);
    EXPECT_TRUE(stack.render_page_to_pdf(url("/content-after-3s"), dir_ / "1.pdf", "1", AFM)) << log_.all();
    EXPECT_EQ(killer.join(), 1);
    EXPECT_TRUE(
        log_.contains("    Browser crashed while rendering mark 1 - restarting Edge and retrying..."));
    EXPECT_FALSE(log_.contains("crashed again"));
    EXPECT_FALSE(log_.contains("Failed to render")) << "a crash is not reported as a failure";
    stack.close_browser();
}

TEST_F(RenderStackTest, BrowserKilledTwiceGivesUpAndTheNextDocumentGetsANewBrowser) {
    render::RenderStack stack(options(60s, 10s));
    {
        BrowserKiller killer(*sim_, "/content-after-3s", 2);
        write_text_file(dir_ / "1.pdf", "earlier");
        EXPECT_FALSE(stack.render_page_to_pdf(url("/content-after-3s"), dir_ / "1.pdf", "1", AFM));
        EXPECT_EQ(killer.join(), 2);
    }
    EXPECT_TRUE(log_.contains("restarting Edge and retrying"));
    EXPECT_TRUE(log_.contains("    Browser crashed again on mark 1 - skipped, will retry on the next run."))
        << log_.all();
    EXPECT_EQ(read_text_file(dir_ / "1.pdf"), "earlier");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "1.pdf.part"));
    // The next document starts a new thread and a new browser.
    EXPECT_TRUE(stack.render_page_to_pdf(url("/content"), dir_ / "2.pdf", "2", AFM)) << log_.all();
    stack.close_browser();
}

TEST_F(RenderStackTest, CloseAfterRendersLeavesNoBrowserAndNoProfile) {
    render::RenderStack stack(options(60s, 3s));
    EXPECT_TRUE(stack.render_page_to_pdf(url("/content"), dir_ / "1.pdf", "1", AFM)) << log_.all();
    auto pids = browser_children();
    ASSERT_EQ(pids.size(), 1u) << "one browser serves the run";
    EXPECT_TRUE(stack.render_page_to_pdf(url("/content"), dir_ / "2.pdf", "2", AFM));
    EXPECT_EQ(browser_children(), pids) << "the browser is reused";
    EXPECT_EQ(profile_folders(dir_.path()).size(), 1u);
    stack.close_browser();
    EXPECT_FALSE(stack.has_render_thread());
    EXPECT_TRUE(all_gone(pids, 5s));
    EXPECT_TRUE(profile_folders(dir_.path()).empty());
}

TEST_F(RenderStackTest, CloseWithoutRendersStartsNothingButCleansUp) {
    std::filesystem::create_directory(dir_ / "kivotos-browser-profile-left-by-a-kill");
    render::RenderStack stack(options(60s, 3s));
    stack.close_browser();
    EXPECT_FALSE(stack.has_render_thread());
    EXPECT_TRUE(browser_children().empty());
    EXPECT_TRUE(profile_folders(dir_.path()).empty());
}

TEST_F(RenderStackTest, CleanupKeepsFoldersOfRunningBrowsersAndEverythingWhenTheQueryFails) {
    std::filesystem::create_directory(dir_ / "kivotos-browser-profile-stale");
    std::filesystem::create_directory(dir_ / "someone-elses-folder");
    cdp::LaunchOptions launch;
    launch.executable = *cdp::find_browser();
    launch.profile_parent = dir_.path();
    auto running = cdp::Browser::launch(launch);
    auto in_use = running->profile_dir().filename().string();

    render::cleanup_browser_profiles(dir_.path(), [] { return std::optional<std::vector<std::string>>(); });
    EXPECT_EQ(profile_folders(dir_.path()).size(), 2u)
        << "nothing removed when the processes cannot be listed";

    render::cleanup_browser_profiles(dir_.path());
    EXPECT_EQ(profile_folders(dir_.path()), std::vector<std::string>{in_use});
    EXPECT_TRUE(std::filesystem::exists(dir_ / "someone-elses-folder"));
    running->close(10s);
}

TEST(RenderWorkFile, NeverEndsInPdf) {
    auto work = render::render_work_file("/x/400000000000001.pdf");
    EXPECT_EQ(work.parent_path(), std::filesystem::path("/x"));
    EXPECT_NE(work.extension(), ".pdf");
    EXPECT_NE(work, std::filesystem::path("/x/400000000000001.pdf"));
}

}  // namespace
}  // namespace kivotos::test

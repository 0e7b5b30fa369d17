#include "render/viewer_capture.hpp"

#include <fstream>
#include <system_error>

#include "cdp/browser_discovery.hpp"
#include "cdp/error.hpp"
#include "common/atomic_file.hpp"
#include "common/error_text.hpp"
#include "common/output.hpp"
#include "common/utf8.hpp"
#include "net/host_settings.hpp"
#include "net/safe_url.hpp"
#include "render/page_text.hpp"

namespace kivotos::render {

namespace {
using std::chrono::milliseconds;

std::string mk(std::string_view mark) {
    return std::string(mark);
}

void discard(const std::filesystem::path& work_file) {
    std::error_code ec;
    std::filesystem::remove(work_file, ec);
}

bool starts_with_pdf_magic(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    char head[4] = {};
    in.read(head, 4);
    return in.gcount() == 4 && std::string_view(head, 4) == "%PDF";
}

std::string without_fragment(std::string_view url) {
    return std::string(url.substr(0, url.find('#')));
}

ContentWaitTimings wait_timings(milliseconds limit, const CaptureTimings& t) {
    return {limit, t.challenge_grace, t.poll_interval};
}

// The capture proper; errors it does not handle reach the caller.
RenderResult capture(cdp::Browser& browser, cdp::Page& page, std::string_view url,
                     const std::filesystem::path& target, const std::filesystem::path& work_file,
                     std::string_view mark, std::string_view afm, const CaptureTimings& t) {
    const auto settings = net::host_settings();
    page.go_to(url, t.page_load);
    auto waited = content_wait(page, afm, mark, settings.challenge_host, wait_timings(t.content_wait, t));
    if (waited == ContentWait::timeout) {
        log("    Mark " + mk(mark) + ": content slow to appear, reloading page and retrying...");
        page.reload(t.page_load);
        waited = content_wait(page, afm, mark, settings.challenge_host, wait_timings(t.content_wait, t));
    }
    if (waited == ContentWait::challenge) {
        log(LineKind::warn,
            "    Mark " + mk(mark) +
                ": provider page is behind a Cloudflare human-verification check - cannot be rendered "
                "automatically right now, will retry on a later run. URL: " +
                net::safe_url(url));
        return RenderResult::failed;
    }
    if (waited == ContentWait::timeout) {
        log(LineKind::warn, "    Page for mark " + mk(mark) +
                                " rendered but shows no invoice content (error page?). URL: " +
                                net::safe_url(url) + " Skipped.");
        return RenderResult::failed;
    }

    auto finish = [&] {
        // Forced to the disk and put in place in one step, like every file of ours.
        if (const auto ec = replace_file(work_file, target))
            throw std::filesystem::filesystem_error("cannot put the PDF in place", work_file, target, ec);
        return RenderResult::saved;
    };

    if (!settings.megasoft_host.empty() && net::url_host(url) == settings.megasoft_host &&
        megasoft_export(page, work_file, mark, t))
        return finish();

    if (auto control = find_download_control(page)) {
        try {
            auto download = page.expect_download([&] { page.click(*control); }, t.download_button);
            download.save_as(work_file);
            if (starts_with_pdf_magic(work_file)) {
                log(LineKind::ok,
                    "    Mark " + mk(mark) + ": original PDF via the provider's own download button.");
                return finish();
            }
            discard(work_file);
        } catch (const std::exception& e) {
            // Any failure here (also saving the download) only costs the provider's own
            // file: the page is printed instead.
            discard(work_file);
            if (is_crash_text(e.what())) throw;
            // The click may have led the page away from the invoice: bring it back.
            try {
                if (without_fragment(page.url()) != without_fragment(url)) {
                    page.go_to(url, t.page_load);
                    content_wait(page, afm, mark, settings.challenge_host, wait_timings(t.recovery_wait, t));
                }
            } catch (const std::exception& recovery) {
                if (is_crash_text(recovery.what())) throw;
            }
        }
    }

    // The next document's page is made while this one sits idle: making it keeps
    // the browser busy, which would slow this page's load and checks.
    browser.prepare_next_page();
    try {
        page.wait_for_network_idle(t.network_idle, t.network_quiet);
    } catch (const cdp::Error& e) {
        if (e.kind() != cdp::ErrorKind::timeout) throw;
    }
    page.print_to_pdf(work_file, t.page_load);
    return finish();
}
}  // namespace

bool is_crash_text(std::string_view error_text) {
    for (auto text : CRASH_TEXTS)
        if (error_text.find(text) != std::string_view::npos) return true;
    return false;
}

std::optional<cdp::Element> find_download_control(cdp::Page& page) {
    return find_download_control(
        page.frames(), [&page](const cdp::Frame& frame) { return page.accessible_controls(frame); });
}

std::optional<cdp::Element> find_download_control(const std::vector<cdp::Frame>& frames,
                                                  const ControlReader& read_controls) {
    // Each frame's tree is read once and then searched for every pattern and role.
    std::vector<std::optional<std::vector<cdp::AccessibleControl>>> controls(frames.size());
    for (auto pattern : DOWNLOAD_BUTTON_PATTERNS) {
        auto match = cdp::NameMatch::pattern(pattern);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            if (!controls[i]) {
                try {
                    controls[i] = read_controls(frames[i]);
                } catch (const cdp::Error& e) {
                    // Sub-frames come and go with the page's scripts: one whose target
                    // closed meanwhile is passed over. A dead browser or the page's
                    // own target is a crash.
                    const std::string_view text = e.what();
                    const bool frame_gone =
                        i > 0 && frames[i].session_id != frames[0].session_id &&
                        text.find(cdp::TARGET_CLOSED_TEXT) != std::string_view::npos &&
                        text.find(cdp::CONNECTION_CLOSED_TEXT) == std::string_view::npos &&
                        text.find(cdp::BROWSER_CLOSED_TEXT) == std::string_view::npos;
                    if (is_crash_text(text) && !frame_gone) throw;
                    controls[i].emplace();  // a frame that cannot be asked offers nothing
                }
            }
            for (auto role : {cdp::Role::button, cdp::Role::link})
                for (const auto& control : *controls[i])
                    if (control.role == role && cdp::name_matches(control.name, match))
                        return control.element;
        }
    }
    return std::nullopt;
}

bool megasoft_export(cdp::Page& page, const std::filesystem::path& work_file, std::string_view mark,
                     const CaptureTimings& t) {
    try {
        auto main = page.main_frame();
        auto view =
            page.find_by_role(main, cdp::Role::button, cdp::NameMatch::containing(MEGASOFT_VIEW_BUTTON));
        if (view.empty()) return false;
        page.click(view.front());
        page.wait_for_selector(MEGASOFT_EXPORT_BUTTON, t.content_wait);
        auto download = page.expect_download(
            [&] {
                auto exports = page.find_by_css(page.main_frame(), MEGASOFT_EXPORT_BUTTON);
                if (exports.empty()) throw cdp::Error(cdp::ErrorKind::protocol, "export button disappeared");
                page.click(exports.front());
                page.wait_for_selector(MEGASOFT_PDF_ITEM, t.export_menu);
                auto items = page.find_by_css(page.main_frame(), MEGASOFT_PDF_ITEM, std::string_view("PDF"));
                if (items.empty())
                    throw cdp::Error(cdp::ErrorKind::protocol, "no PDF item in the export menu");
                page.click(items.front());
            },
            t.export_download);
        download.save_as(work_file);
        if (starts_with_pdf_magic(work_file)) {
            log(LineKind::ok, "    Mark " + mk(mark) + ": original PDF via megasoft viewer export.");
            return true;
        }
        discard(work_file);
        return false;
    } catch (const std::exception& e) {
        if (is_crash_text(e.what())) throw;
        std::string text = e.what();
        log("    Mark " + mk(mark) + ": megasoft export unavailable (" + utf8_first_chars(text, 70) +
            "), falling back to page print.");
        discard(work_file);
        return false;
    }
}

RenderResult capture_viewer_page(const BrowserAccess& browser, std::string_view url,
                                 const std::filesystem::path& target, std::string_view mark,
                                 std::string_view afm, const CaptureTimings& timings) {
    cdp::Browser* b = nullptr;
    try {
        b = &browser();
    } catch (const std::exception& e) {
        log(LineKind::err, std::string("    ") + std::string(DRIVER_NAME) + "/Edge not available (" +
                               e.what() + "). Install with: " + cdp::browser_install_hint() +
                               ". Skipping page-render for mark " + mk(mark) + ".");
        return RenderResult::failed;
    }
    const auto work_file = render_work_file(target);
    std::unique_ptr<cdp::Page> page;
    RenderResult result = RenderResult::failed;
    try {
        page = b->new_page();
        result = capture(*b, *page, url, target, work_file, mark, afm, timings);
    } catch (const std::exception& e) {
        discard(work_file);
        if (is_crash_text(e.what())) {
            result = RenderResult::crashed;
        } else {
            log(LineKind::err, "    Failed to render page to PDF for mark " + mk(mark) + ": " +
                                   net::safe_err(exception_text(e)) + ". Skipped.");
            result = RenderResult::failed;
        }
    }
    if (result != RenderResult::saved) discard(work_file);
    if (page) page->close();
    // Captures that end before the network wait (a provider's own PDF, a page
    // without content) still leave the next page in the making.
    if (result != RenderResult::crashed) b->prepare_next_page();
    return result;
}

}  // namespace kivotos::render

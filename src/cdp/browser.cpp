#include "cdp/browser.hpp"

#include <random>
#include <system_error>

#include "cdp/error.hpp"
#include "cdp/page.hpp"
#include "platform/platform.hpp"

namespace kivotos::cdp {

namespace {
std::filesystem::path make_profile_dir(const LaunchOptions& options) {
    std::random_device rd;
    std::mt19937_64 gen((static_cast<std::uint64_t>(rd()) << 32) ^ rd());
    for (int attempt = 0; attempt < 20; ++attempt) {
        char suffix[17];
        std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(gen()));
        auto dir = options.profile_parent / (options.profile_prefix + suffix);
        std::error_code ec;
        if (std::filesystem::create_directory(dir, ec) && !ec) return dir;
    }
    throw Error(ErrorKind::launch,
                "cannot create a profile folder in " + platform::from_path(options.profile_parent));
}

void remove_quietly(const std::filesystem::path& dir) {
    if (!dir.empty()) platform::remove_tree(dir);
}
}  // namespace

std::vector<std::string> browser_arguments(const std::filesystem::path& profile_dir) {
    std::vector<std::string> args = {
        "--headless",
        "--remote-debugging-pipe",
        "--user-data-dir=" + platform::from_path(profile_dir),
        // Keep the browser off the network except for the pages we open.
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--no-first-run",
        "--no-default-browser-check",
        "--disable-default-apps",
        "--disable-extensions",
        "--disable-breakpad",
        "--disable-gpu",
        "--mute-audio",
        "--hide-scrollbars",
        "--password-store=basic",
        "--use-mock-keychain",
        // Each page has a browser context of its own, so a renderer kept warm in
        // advance is never the one used: it is only one more process to start.
        // Every new context's window also preloads the address bar's pop-up pages,
        // in a renderer of their own that a headless window never shows.
        "--disable-features=SpareRendererForSitePerProcess,WebUIOmniboxPopup,WebUIOmniboxAimPopup,"
        "WebUIOmniboxFullPopup",
    };
    if (platform::running_as_root()) args.push_back("--no-sandbox");
    args.push_back("about:blank");
    return args;
}

std::unique_ptr<Browser> Browser::launch(const LaunchOptions& options) {
    std::unique_ptr<Browser> browser(new Browser());
    browser->call_timeout_ = options.call_timeout;
    browser->profile_dir_ = make_profile_dir(options);
    try {
        platform::Environment environment;
        if (!options.temp_dir.empty())
            environment.emplace_back("TMPDIR", platform::from_path(options.temp_dir));
        auto transport =
            PipeTransport::launch(options.executable, browser_arguments(browser->profile_dir_), environment);
        browser->pid_ = transport->pid();
        browser->connection_ = std::make_unique<Connection>(std::move(transport));
        try {
            browser->connection_->call("Browser.getVersion", Json::object(), "", options.launch_timeout);
        } catch (const Error& e) {
            throw Error(ErrorKind::launch,
                        "the browser did not answer on its pipe: " + std::string(e.what()));
        }
    } catch (...) {
        browser->connection_.reset();
        remove_quietly(browser->profile_dir_);
        browser->profile_dir_.clear();
        throw;
    }
    // Looked up now that the launcher script (if any) has exec'd the real binary.
    browser->image_name_ = platform::process_executable_name(browser->pid_)
                               .value_or(platform::from_path(options.executable.filename()));
    return browser;
}

Browser::~Browser() {
    if (connection_) connection_->transport().shut_down(std::chrono::milliseconds(2000));
    drop_spare();         // fails at once now that the pipe is closed
    connection_.reset();  // collects the process
    remove_quietly(profile_dir_);
}

void Browser::drop_spare() {
    if (!spare_.valid()) return;
    try {
        auto page = spare_.get();
        if (page) page->close();
    } catch (const Error&) {
    }
}

void Browser::close(std::chrono::milliseconds limit) {
    if (!connection_) return;
    auto start = std::chrono::steady_clock::now();
    drop_spare();
    try {
        connection_->call("Browser.close", Json::object(), "", limit);
    } catch (const Error&) {
        // A browser that will not answer is killed below.
    }
    auto spent =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    connection_->transport().shut_down(std::max(std::chrono::milliseconds(0), limit - spent));
    connection_.reset();
    remove_quietly(profile_dir_);
    profile_dir_.clear();
}

std::unique_ptr<Page> Browser::new_page() {
    if (!connection_) throw Error(ErrorKind::closed, std::string("Browser ") + BROWSER_CLOSED_TEXT);
    std::unique_ptr<Page> page;
    if (spare_.valid()) {
        try {
            page = spare_.get();
        } catch (const Error& e) {
            if (e.kind() == ErrorKind::closed) throw;
        }
    }
    if (!page) page = create_page();
    return page;
}

void Browser::prepare_next_page() {
    if (!connection_ || spare_.valid()) return;
    spare_ = std::async(std::launch::async, [this] { return create_page(); });
}

std::unique_ptr<Page> Browser::create_page() {
    if (!connection_) throw Error(ErrorKind::closed, std::string("Browser ") + BROWSER_CLOSED_TEXT);
    auto& c = *connection_;
    std::string context = c.call("Target.createBrowserContext", {{"disposeOnDetach", true}}, "",
                                 call_timeout_)["browserContextId"];
    auto downloads = profile_dir_ / "kivotos-downloads" / std::to_string(++next_page_);
    std::error_code ec;
    std::filesystem::create_directories(downloads, ec);
    c.call("Browser.setDownloadBehavior",
           {{"behavior", "allowAndName"},
            {"browserContextId", context},
            {"downloadPath", platform::from_path(downloads)},
            {"eventsEnabled", true}},
           "", call_timeout_);
    std::string target =
        c.call("Target.createTarget", {{"url", "about:blank"}, {"browserContextId", context}}, "",
               call_timeout_)["targetId"];
    std::string session = c.call("Target.attachToTarget", {{"targetId", target}, {"flatten", true}}, "",
                                 call_timeout_)["sessionId"];
    return std::make_unique<Page>(c, context, target, session, downloads, call_timeout_);
}

}  // namespace kivotos::cdp

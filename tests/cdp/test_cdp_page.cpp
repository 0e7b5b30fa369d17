// The DevTools client against a real headless browser and pages served by kivotos-sim.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "cdp/error.hpp"
#include "cdp/page.hpp"
#include "cdp_test_support.hpp"
#include "support/sim.hpp"
#include "support/temp_dir.hpp"

namespace kivotos::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

json html_route(const std::string& host, const std::string& path, const std::string& body) {
    return {{"host", host},
            {"path", path},
            {"headers", {{"Content-Type", "text/html; charset=utf-8"}}},
            {"body", body}};
}

json scenario() {
    json routes = json::array();
    // A page on one site embedding a frame of another site (127.0.0.1 is a site of
    // its own, so the browser puts the frame in another process).
    routes.push_back(html_route("viewer.localhost", "/frames",
                                "<html><body><h1>Κύρια σελίδα</h1><input id=m value='main-value'>"
                                "<iframe src='http://127.0.0.1:{port}/inner' width=400 height=300></iframe>"
                                "</body></html>"));
    routes.push_back(
        html_route("127.0.0.1", "/inner",
                   "<html><body><p>inner text</p><input value='099887766'>"
                   "<a href='http://files.localhost:{port}/a.pdf'>Download PDF</a></body></html>"));
    routes.push_back(
        html_route("viewer.localhost", "/controls",
                   "<html><body><button>ΛΉΨΗ PDF</button><button>Άλλο</button><a href='#x'>Εξαγωγή σε pdf</a>"
                   "<ul><li class='item'>Excel</li><li class='item'>Pdf export</li></ul>"
                   "<button id=show onclick=\"setTimeout(() => document.getElementById('late').style.display "
                   "= 'block', 300)\">"
                   "Show</button><div id=late style='display:none'>late</div>"
                   "<a id=dl href='http://files.localhost:{port}/a.pdf'>file</a></body></html>"));
    routes.push_back({{"host", "files.localhost"},
                      {"path", "/a.pdf"},
                      {"pdf_text", "ΑΦΜ 099887766"},
                      {"headers", {{"Content-Disposition", "attachment; filename=\"a.pdf\""}}}});
    routes.push_back(
        html_route("viewer.localhost", "/slow",
                   "<html><body>slow<script>setTimeout(() => fetch('http://viewer.localhost:{port}/"
                   "resource'), 200)</script></body></html>"));
    routes.push_back(
        {{"host", "viewer.localhost"}, {"path", "/resource"}, {"body", "x"}, {"delay_ms", 1500}});
    routes.push_back({{"host", "viewer.localhost"}, {"path", "/redirect"}, {"redirect", "/frames#part"}});
    return {{"routes", routes}};
}

class CdpPage : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!installed_browser()) return;
        sim_ = Sim::start(scenario()).release();
        browser_ = cdp::Browser::launch(test_launch_options()).release();
    }
    static void TearDownTestSuite() {
        if (browser_) browser_->close(10s);
        delete browser_;
        browser_ = nullptr;
        delete sim_;
        sim_ = nullptr;
    }
    void SetUp() override {
        SKIP_WITHOUT_BROWSER();
        ASSERT_NE(sim_, nullptr);
        page_ = browser_->new_page();
    }
    void TearDown() override {
        if (page_) page_->close();
    }
    std::string url(const std::string& host, const std::string& path) { return sim_->origin(host) + path; }

    static Sim* sim_;
    static cdp::Browser* browser_;
    std::unique_ptr<cdp::Page> page_;
};
Sim* CdpPage::sim_ = nullptr;
cdp::Browser* CdpPage::browser_ = nullptr;

TEST_F(CdpPage, FramesIncludeCrossSiteFramesWithTheirAddressesAndScripts) {
    page_->go_to(url("viewer.localhost", "/frames"), 15s);
    auto frames = page_->frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].url, url("viewer.localhost", "/frames"));
    EXPECT_EQ(frames[1].url, url("127.0.0.1", "/inner"));
    EXPECT_NE(frames[0].session_id, frames[1].session_id) << "the cross-site frame has a session of its own";
    EXPECT_EQ(page_->evaluate(frames[0], "document.querySelector('h1').innerText"), "Κύρια σελίδα");
    EXPECT_EQ(page_->evaluate(frames[1], "document.querySelector('input').value"), "099887766");
    EXPECT_EQ(page_->evaluate(frames[1], "1 + 2"), "3");
    EXPECT_THROW(page_->evaluate(frames[0], "(() => { throw new Error('boom'); })()"), cdp::Error);

    auto links =
        page_->find_by_role(frames[1], cdp::Role::link, cdp::NameMatch::pattern("download.{0,8}pdf"));
    EXPECT_EQ(links.size(), 1u);
    EXPECT_TRUE(
        page_->find_by_role(frames[0], cdp::Role::link, cdp::NameMatch::containing("download")).empty());
}

TEST_F(CdpPage, AddressFollowsRedirectsAndKeepsTheFragment) {
    page_->go_to(url("viewer.localhost", "/redirect"), 15s);
    EXPECT_EQ(page_->url(), url("viewer.localhost", "/frames#part"));
}

TEST_F(CdpPage, FindsByRoleAndCssThenClicksAndWaitsForVisibility) {
    page_->go_to(url("viewer.localhost", "/controls"), 15s);
    auto main = page_->main_frame();
    EXPECT_EQ(page_->find_by_role(main, cdp::Role::button, cdp::NameMatch::pattern("λήψη.{0,8}pdf")).size(),
              1u);
    EXPECT_EQ(page_->find_by_role(main, cdp::Role::link, cdp::NameMatch::pattern("εξαγωγή.{0,8}PDF")).size(),
              1u);
    EXPECT_EQ(page_->find_by_role(main, cdp::Role::button, cdp::NameMatch::containing("άλλο")).size(), 1u);
    EXPECT_EQ(page_->find_by_css(main, "li.item").size(), 2u);
    EXPECT_EQ(page_->find_by_css(main, "li.item", std::string_view("PDF")).size(), 1u);

    EXPECT_THROW(page_->wait_for_selector("#late", 300ms), cdp::Error);
    page_->click(page_->find_by_css(main, "#show").front());
    page_->wait_for_selector("#late", 5s);
}

TEST_F(CdpPage, ExpectedDownloadIsSavedWhereWeSay) {
    page_->go_to(url("viewer.localhost", "/controls"), 15s);
    auto link = page_->find_by_css(page_->main_frame(), "#dl").front();
    auto download = page_->expect_download([&] { page_->click(link); }, 15s);
    TempDir dir("cdp-download");
    download.save_as(dir / "saved.bin");
    EXPECT_EQ(dir.read("saved.bin").substr(0, 4), "%PDF");
    EXPECT_EQ(download.suggested_name, "a.pdf");

    EXPECT_THROW(page_->expect_download([] {}, 500ms), cdp::Error) << "no download started";
}

TEST_F(CdpPage, NetworkIdleWaitsForSlowRequests) {
    page_->go_to(url("viewer.localhost", "/slow"), 15s);
    auto start = std::chrono::steady_clock::now();
    page_->wait_for_network_idle(10s, 500ms);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1000ms);
    sim_->clear_requests();
    page_->go_to(url("viewer.localhost", "/slow"), 15s);
    EXPECT_THROW(page_->wait_for_network_idle(300ms, 500ms), cdp::Error);
}

TEST_F(CdpPage, PrintsA4Pdf) {
    page_->go_to(url("viewer.localhost", "/frames"), 15s);
    TempDir dir("cdp-print");
    page_->print_to_pdf(dir / "page.pdf", 30s);
    std::string pdf = dir.read("page.pdf");
    ASSERT_GT(pdf.size(), 100u);
    EXPECT_EQ(pdf.substr(0, 4), "%PDF");
    // A4 in points is 595 x 842 (8.27 x 11.69 in).
    EXPECT_NE(pdf.find("/MediaBox [0 0 595"), std::string::npos);
}

TEST_F(CdpPage, NavigationErrorsAreReported) {
    EXPECT_THROW(page_->go_to("http://127.0.0.1:" + std::to_string(closed_port()) + "/", 15s), cdp::Error);
}

TEST_F(CdpPage, APagePreparedLaterSharesNoCookiesOrStorageWithEarlierOnes) {
    page_->go_to(url("viewer.localhost", "/frames"), 15s);
    auto main = page_->main_frame();
    page_->evaluate(main,
                    "document.cookie = 'seen=1; max-age=3600'; localStorage.setItem('seen', '1'); 'set'");
    ASSERT_EQ(page_->evaluate(main, "document.cookie"), "seen=1");

    browser_->prepare_next_page();  // while the first page, with its cookie, is still open
    auto next = browser_->new_page();
    next->go_to(url("viewer.localhost", "/frames"), 15s);
    auto next_main = next->main_frame();
    EXPECT_EQ(next->evaluate(next_main, "document.cookie"), "");
    EXPECT_EQ(next->evaluate(next_main, "String(localStorage.getItem('seen'))"), "null");
    next->close();
}

TEST_F(CdpPage, TheBrowserOpensNoPagesOfItsOwnBesideOurs) {
    // A page of the browser's own user interface, made for every window, would
    // start one more renderer process for each page we open.
    auto all = json::array({json::object()});
    auto targets =
        browser_->connection().call("Target.getTargets", {{"filter", all}}, "", 10s)["targetInfos"];
    ASSERT_FALSE(targets.empty());
    for (const auto& target : targets)
        EXPECT_NE(target.value("type", ""), "browser_ui") << target.value("url", "");
}

TEST(CdpBrowser, LaunchFailureIsALaunchError) {
    auto options = cdp::LaunchOptions{};
    TempDir dir("cdp-launch");
    options.executable = dir / "no-such-browser";
    options.profile_parent = dir.path();
    try {
        cdp::Browser::launch(options);
        FAIL() << "launch of a missing program succeeded";
    } catch (const cdp::Error& e) {
        EXPECT_EQ(e.kind(), cdp::ErrorKind::launch);
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "no profile folder left behind";
}

TEST(CdpBrowser, PendingCallsFailTogetherWhenTheBrowserDies) {
    SKIP_WITHOUT_BROWSER();
    TempDir dir("cdp-crash");
    auto options = test_launch_options();
    options.profile_parent = dir.path();
    auto browser = cdp::Browser::launch(options);
    auto page = browser->new_page();
    auto frame = page->main_frame();
    std::atomic<int> closed_errors{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < 3; ++i) {
        callers.emplace_back([&] {
            try {
                page->evaluate(frame, "new Promise(() => {})");  // never settles
            } catch (const cdp::Error& e) {
                if (std::string(e.what()).find("Connection closed") != std::string::npos) ++closed_errors;
            }
        });
    }
    std::this_thread::sleep_for(500ms);
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(platform::kill_process_tree(browser->pid()));
    for (auto& t : callers) t.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s)
        << "waits ended by the closed pipe, not by timeouts";
    EXPECT_EQ(closed_errors.load(), 3);
    try {
        page->url();
        FAIL() << "a call after the crash succeeded";
    } catch (const cdp::Error& e) {
        EXPECT_NE(std::string(e.what()).find("Connection closed"), std::string::npos) << e.what();
    }
    page.reset();
    auto profile = browser->profile_dir();
    auto pid = browser->pid();
    browser.reset();
    EXPECT_FALSE(platform::process_exists(pid));
    EXPECT_FALSE(std::filesystem::exists(profile));
}

TEST(CdpBrowser, CloseEndsTheProcessAndRemovesTheProfile) {
    SKIP_WITHOUT_BROWSER();
    TempDir dir("cdp-close");
    auto options = test_launch_options();
    options.profile_parent = dir.path();
    auto browser = cdp::Browser::launch(options);
    auto profile = browser->profile_dir();
    EXPECT_EQ(profile.parent_path(), dir.path());
    EXPECT_EQ(profile.filename().string().rfind("kivotos-browser-profile-", 0), 0u);
    EXPECT_TRUE(std::filesystem::is_directory(profile));
    auto pid = browser->pid();
    browser->close(10s);
    EXPECT_FALSE(platform::process_exists(pid));
    EXPECT_FALSE(std::filesystem::exists(profile));
}

}  // namespace
}  // namespace kivotos::test

// Viewer pages captured by the render stack in a real headless browser, against
// pages served by kivotos-sim.
#include <gtest/gtest.h>

#include <cstdlib>

#include "cdp/error.hpp"
#include "render/render_stack.hpp"
#include "render/render_test_support.hpp"
#include "render/viewer_capture.hpp"
#include "support/sim.hpp"
#include "support/temp_dir.hpp"

namespace kivotos::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr const char* AFM = "099887766";
constexpr const char* MARK = "400000000000123";

json page(const std::string& host, const std::string& path, const std::string& body) {
    return {{"host", host},
            {"path", path},
            {"headers", {{"Content-Type", "text/html; charset=utf-8"}}},
            {"body", body}};
}
json attachment(const std::string& path, json answer) {
    answer["host"] = "files.localhost";
    answer["path"] = path;
    answer["headers"]["Content-Disposition"] = "attachment; filename=\"invoice\"";
    return answer;
}

json scenario() {
    json r = json::array();
    // The ΑΦΜ only in a form field of a frame from another site.
    r.push_back(page("viewer.localhost", "/afm-in-frame",
                     "<body>Viewer<iframe src='http://127.0.0.1:{port}/afm-form'></iframe></body>"));
    r.push_back(page("127.0.0.1", "/afm-form", "<body><input value='099887766'></body>"));
    r.push_back(page("viewer.localhost", "/late",
                     "<body>Loading<script>setTimeout(() => document.body.append('ΑΦΜ 099887766'), 1000)"
                     "</script></body>"));
    r.push_back({{"host", "viewer.localhost"},
                 {"path", "/reload"},
                 {"headers", {{"Content-Type", "text/html; charset=utf-8"}}},
                 {"sequence",
                  {{{"body", "<body>Please wait</body>"}},
                   {{"body", "<body>Invoice M.AR.K 400000000000123</body>"}}}}});
    r.push_back(page("viewer.localhost", "/label-only", "<body>Παραστατικό M.AR.K</body>"));
    r.push_back(page("viewer.localhost", "/greek-label-only", "<body>Παραστατικό Μ.ΑΡ.Κ</body>"));
    r.push_back(page("viewer.localhost", "/challenge-stays",
                     "<body><iframe src='http://challenge.localhost:{port}/turnstile'></iframe></body>"));
    r.push_back(page("viewer.localhost", "/challenge-leaves",
                     "<body><iframe id=c src='http://challenge.localhost:{port}/turnstile'></iframe><script>"
                     "setTimeout(() => { document.getElementById('c').remove();"
                     " document.body.append('ΑΦΜ 099887766'); }, 500)</script></body>"));
    r.push_back(page("challenge.localhost", "/turnstile", "<body>Verify you are human</body>"));
    r.push_back(
        page("viewer.localhost", "/download-pdf",
             "<body>ΑΦΜ 099887766<button onclick=\"location.href='http://files.localhost:{port}/inv.pdf'\">"
             "Λήψη PDF</button></body>"));
    r.push_back(attachment("/inv.pdf", {{"pdf_text", "ΤΙΜΟΛΟΓΙΟ ΑΦΜ 099887766"}}));
    r.push_back(page(
        "viewer.localhost", "/download-html",
        "<body>ΑΦΜ 099887766<a href='http://files.localhost:{port}/error.html'>Download PDF</a></body>"));
    r.push_back(attachment("/error.html", {{"body", "<html>session expired</html>"},
                                           {"headers", {{"Content-Type", "text/html"}}}}));
    // A main-frame button matching only the second pattern, a sub-frame link matching the first.
    r.push_back(page(
        "viewer.localhost", "/patterns",
        "<body>ΑΦΜ 099887766<button onclick=\"location.href='http://files.localhost:{port}/second.pdf'\">"
        "Λήψη</button><iframe src='http://127.0.0.1:{port}/sub-link'></iframe></body>"));
    r.push_back(page("127.0.0.1", "/sub-link",
                     "<body><a href='http://files.localhost:{port}/first.pdf'>Download PDF</a></body>"));
    r.push_back(attachment("/first.pdf", {{"pdf_text", "first ΑΦΜ 099887766"}}));
    r.push_back(attachment("/second.pdf", {{"pdf_text", "second ΑΦΜ 099887766"}}));
    r.push_back(page("viewer.localhost", "/empty", "<body>Σφάλμα: το παραστατικό δεν βρέθηκε</body>"));
    r.push_back(page("megasoft.localhost", "/plain", "<body>ΑΦΜ 099887766</body>"));
    r.push_back(
        page("megasoft.localhost", "/viewer",
             "<body>ΑΦΜ 099887766"
             "<button onclick=\"document.getElementById('e').style.display='inline'\">Προβολή "
             "Παραστατικού</button>"
             "<button id=e title='Export To' style='display:none'"
             " onclick=\"document.getElementById('m').style.display='block'\">Export</button>"
             "<ul id=m style='display:none'><li class='dxbl-toolbar-dropdown-item'>XLSX</li>"
             "<li class='dxbl-toolbar-dropdown-item'"
             " onclick=\"location.href='http://files.localhost:{port}/mega.pdf'\">PDF</li></ul></body>"));
    r.push_back(attachment("/mega.pdf", {{"pdf_text", "megasoft ΑΦΜ 099887766"}}));
    return {{"routes", r}};
}

bool printed_by_browser(const std::string& pdf) {
    return pdf.find("Skia") != std::string::npos;
}

class RenderCapture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!cdp::find_browser()) return;
        sim_ = Sim::start(scenario()).release();
        if (sim_) sim_->apply_env();
    }
    static void TearDownTestSuite() {
        close_shared_render_stack();
        delete sim_;
        sim_ = nullptr;
    }
    void SetUp() override {
        SKIP_WITHOUT_BROWSER();
        ASSERT_NE(sim_, nullptr);
    }
    bool render(const std::string& host, const std::string& path, const std::string& afm = AFM) {
        return shared_render_stack().render_page_to_pdf(sim_->origin(host) + path, target(), MARK, afm);
    }
    std::filesystem::path target() const { return dir_ / (std::string(MARK) + ".pdf"); }
    std::string saved() const { return read_text_file(target()); }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
            names.push_back(e.path().filename().string());
        return names;
    }

    static Sim* sim_;
    TempDir dir_{"render"};
    LogLines log_;
};
Sim* RenderCapture::sim_ = nullptr;

TEST_F(RenderCapture, AfmOnlyInAFormFieldOfAnEmbeddedFrameCounts) {
    EXPECT_TRUE(render("viewer.localhost", "/afm-in-frame")) << log_.all();
    EXPECT_TRUE(printed_by_browser(saved()));
    EXPECT_EQ(files(), std::vector<std::string>{std::string(MARK) + ".pdf"}) << "no work file left";
}

TEST_F(RenderCapture, ContentAppearingLateIsWaitedFor) {
    EXPECT_TRUE(render("viewer.localhost", "/late")) << log_.all();
    EXPECT_FALSE(log_.contains("reloading")) << log_.all();
}

TEST_F(RenderCapture, PageWithoutContentIsReloadedOnceAndThenCaptured) {
    EXPECT_TRUE(render("viewer.localhost", "/reload", "")) << log_.all();
    EXPECT_TRUE(
        log_.contains("    Mark 400000000000123: content slow to appear, reloading page and retrying..."));
}

TEST_F(RenderCapture, MarkLabelCountsOnlyInLatinLetters) {
    EXPECT_TRUE(render("viewer.localhost", "/label-only", "")) << log_.all();
    std::filesystem::remove(target());
    EXPECT_FALSE(render("viewer.localhost", "/greek-label-only", ""));
    EXPECT_FALSE(std::filesystem::exists(target()));
}

TEST_F(RenderCapture, ChallengeThatStaysGivesUpAfterTheGraceWithoutReload) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(render("viewer.localhost", "/challenge-stays"));
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(
        log_.contains("    Mark 400000000000123: provider page is behind a Cloudflare human-verification "
                      "check - cannot be rendered automatically right now, will retry on a later run. URL: "
                      "http://viewer.localhost:"))
        << log_.all();
    EXPECT_GE(took, 1500ms) << "the challenge frame is tolerated for the grace";
    EXPECT_FALSE(log_.contains("reloading page"));
    EXPECT_TRUE(files().empty());
}

TEST_F(RenderCapture, ChallengeThatLeavesWithinTheGraceIsCaptured) {
    EXPECT_TRUE(render("viewer.localhost", "/challenge-leaves")) << log_.all();
    EXPECT_FALSE(log_.contains("Cloudflare"));
}

TEST_F(RenderCapture, DownloadButtonGivingAPdfSavesTheProvidersFile) {
    EXPECT_TRUE(render("viewer.localhost", "/download-pdf")) << log_.all();
    EXPECT_TRUE(
        log_.contains("    Mark 400000000000123: original PDF via the provider's own download button."));
    EXPECT_EQ(saved().substr(0, 4), "%PDF");
    EXPECT_FALSE(printed_by_browser(saved())) << "the provider's own file, not a print";
}

TEST_F(RenderCapture, DownloadGivingHtmlFallsBackToPrintAndKeepsNoHtml) {
    EXPECT_TRUE(render("viewer.localhost", "/download-html")) << log_.all();
    EXPECT_FALSE(log_.contains("download button"));
    EXPECT_TRUE(printed_by_browser(saved()));
    EXPECT_EQ(files(), std::vector<std::string>{std::string(MARK) + ".pdf"});
}

// Saving the provider's file can fail for reasons of its own (here its work file's
// place is taken by a folder): the page is printed instead, as for a failed click.
TEST_F(RenderCapture, DownloadThatCannotBeSavedFallsBackToPrint) {
    std::filesystem::create_directory(render::render_work_file(target()));
    EXPECT_TRUE(render("viewer.localhost", "/download-pdf")) << log_.all();
    EXPECT_TRUE(printed_by_browser(saved()));
    EXPECT_EQ(files(), std::vector<std::string>{std::string(MARK) + ".pdf"});
}

TEST_F(RenderCapture, FirstPatternInAnyFrameWinsOverSecondPatternInMainFrame) {
    sim_->clear_requests();
    EXPECT_TRUE(render("viewer.localhost", "/patterns")) << log_.all();
    auto files_requests = sim_->requests_to("files.localhost");
    ASSERT_EQ(files_requests.size(), 1u);
    EXPECT_EQ(files_requests[0].path, "/first.pdf");
}

TEST_F(RenderCapture, PageThatNeverShowsContentIsSkippedAndKeepsAnEarlierFile) {
    write_text_file(target(), "earlier file");
    EXPECT_FALSE(render("viewer.localhost", "/empty"));
    EXPECT_TRUE(log_.contains("reloading page and retrying"));
    EXPECT_TRUE(log_.contains(
        "    Page for mark 400000000000123 rendered but shows no invoice content (error page?). "
        "URL: http://viewer.localhost:"))
        << log_.all();
    EXPECT_TRUE(log_.contains("Skipped."));
    EXPECT_EQ(saved(), "earlier file");
    EXPECT_EQ(files().size(), 1u);
}

TEST_F(RenderCapture, MegasoftExportMenuGivesTheOriginalPdf) {
    EXPECT_TRUE(render("megasoft.localhost", "/viewer")) << log_.all();
    EXPECT_TRUE(log_.contains("    Mark 400000000000123: original PDF via megasoft viewer export."));
    EXPECT_FALSE(printed_by_browser(saved()));
}

TEST_F(RenderCapture, MegasoftPageWithoutViewButtonIsPrintedSilently) {
    EXPECT_TRUE(render("megasoft.localhost", "/plain")) << log_.all();
    EXPECT_FALSE(log_.contains("megasoft"));
    EXPECT_TRUE(printed_by_browser(saved()));
}

// Chromium refuses a singleton socket path over 107 bytes: with a long TMPDIR the
// browser is still given a temporary folder short enough.
TEST_F(RenderCapture, ALongTemporaryFolderStillRenders) {
    const std::filesystem::path long_tmp = dir_ / std::string(110, 't');
    std::filesystem::create_directories(long_tmp);
    const char* old = std::getenv("TMPDIR");
    const std::string kept = old ? old : "";
    setenv("TMPDIR", long_tmp.c_str(), 1);
    {
        render::RenderStack stack(short_render_options());
        EXPECT_TRUE(
            stack.render_page_to_pdf(sim_->origin("viewer.localhost") + "/label-only", target(), MARK, ""))
            << log_.all();
        stack.close_browser();
    }
    if (old)
        setenv("TMPDIR", kept.c_str(), 1);
    else
        unsetenv("TMPDIR");
    EXPECT_TRUE(printed_by_browser(saved()));
}

TEST_F(RenderCapture, PageThatDoesNotLoadIsAFailedRender) {
    std::string url = "http://127.0.0.1:" + std::to_string(closed_port()) + "/x?token=secret";
    EXPECT_FALSE(shared_render_stack().render_page_to_pdf(url, target(), MARK, AFM));
    EXPECT_TRUE(log_.contains("    Failed to render page to PDF for mark 400000000000123: ")) << log_.all();
    EXPECT_FALSE(log_.contains("secret"));
    EXPECT_TRUE(files().empty());
}

// A sub-frame that goes away while the page is searched offers nothing; it is no crash.
// The page's own target closing, or the browser's connection, still is.
TEST(DownloadControlSearch, ASubFrameThatWentAwayIsPassedOver) {
    const std::vector<cdp::Frame> frames = {{"main", "http://v/", "page"}, {"sub", "http://f/", "frame"}};
    const cdp::Element main_button{"page", "obj-main", 7};
    auto reader = [&](const std::string& sub_error) {
        return [&, sub_error](const cdp::Frame& frame) -> std::vector<cdp::AccessibleControl> {
            if (frame.id == "sub") throw cdp::Error(cdp::ErrorKind::closed, sub_error);
            return {{cdp::Role::button, "Download", main_button}};  // the second pattern only
        };
    };
    const auto found =
        render::find_download_control(frames, reader("Accessibility.getFullAXTree: Target closed"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->object_id, "obj-main");
    EXPECT_THROW(
        render::find_download_control(frames, reader("Accessibility.getFullAXTree: Connection closed")),
        cdp::Error);
    const std::vector<cdp::Frame> one_target = {{"main", "http://v/", "page"}, {"sub", "http://v/f", "page"}};
    EXPECT_THROW(
        render::find_download_control(one_target, reader("Accessibility.getFullAXTree: Target closed")),
        cdp::Error);
}

TEST(RenderWithoutBrowser, MissingBrowserIsReportedWithTheInstallCommand) {
    LogLines log;
    TempDir dir("render-nobrowser");
    auto options = short_render_options();
    options.browser = dir / "no-such-browser";
    options.temp_dir = dir.path();
    render::RenderStack stack(options);
    EXPECT_FALSE(stack.render_page_to_pdf("http://viewer.localhost:1/x", dir / "1.pdf", "1", AFM));
    EXPECT_TRUE(log.contains("    kivotos-cdp/Edge not available (")) << log.all();
    EXPECT_TRUE(
        log.contains("Install with: sudo apt-get install chromium. Skipping page-render for mark 1."));
}

}  // namespace
}  // namespace kivotos::test

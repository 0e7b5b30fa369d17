// The PDF made from a structured document, printed by the real headless browser and
// read back by the PDF text reader; and the page cut off from the network and scripts.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "einvoice/einvoice_fixture.hpp"
#include "einvoice/structured_document.hpp"
#include "pdf/pdf_check.hpp"
#include "pdf/structured_pdf.hpp"
#include "render/render_test_support.hpp"
#include "support/sim.hpp"
#include "support/temp_dir.hpp"

namespace kivotos::test {
namespace {

einvoice::Document fixture_document(const std::string& name) {
    const einvoice::Reading r =
        einvoice::check_structured_document(einvoice_fixture(name), FIXTURE_CLIENT_AFM, FIXTURE_MARK);
    EXPECT_EQ(r.verdict, einvoice::Verdict::accepted) << r.detail;
    return r.document.value_or(einvoice::Document{});
}

pdf::HtmlPrinter shared_printer() {
    return [](std::string_view html, std::string_view mark) {
        return shared_render_stack().print_html_to_pdf(html, mark);
    };
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class StructuredPdfRendered : public ::testing::Test {
protected:
    TempDir dir;
    std::filesystem::path month = dir.path() / "2026-03";
    void SetUp() override { std::filesystem::create_directories(month); }
};

TEST_F(StructuredPdfRendered, EachFormPrintsToAnA4PdfThatNamesTheClient) {
    SKIP_WITHOUT_BROWSER();
    for (const char* file : {"ubl_invoice.xml", "mydata_detailed.xml"}) {
        SCOPED_TRACE(file);
        LogLines log;
        const auto target = month / (FIXTURE_MARK + ".pdf");
        std::filesystem::remove(target);
        ASSERT_TRUE(pdf::save_pdf_from_structured(fixture_document(file), FIXTURE_MARK, month,
                                                  FIXTURE_CLIENT_AFM, shared_printer()))
            << log.all();
        EXPECT_TRUE(log.contains("Mark " + FIXTURE_MARK + ": PDF φτιαγμένο από τα δομημένα στοιχεία"));
        const std::string bytes = read_file(target);
        ASSERT_EQ(bytes.substr(0, 5), "%PDF-");
        EXPECT_FALSE(std::filesystem::exists(pdf::work_file_for(target)));
        const auto text = pdf::pdf_text(bytes);
        ASSERT_TRUE(text);
        for (const std::string& part :
             {FIXTURE_MARK, FIXTURE_CLIENT_AFM, std::string("094000017"),
              std::string("Από τα δομημένα στοιχεία"), std::string("Τεχνική υποστήριξη"),
              std::string("284,05"), std::string("ΦΠΑ ανά συντελεστή")})
            EXPECT_NE(text->find(part), std::string::npos) << part << "\n" << *text;
        // A4 in points (8.27 x 11.69 in), as viewer pages are printed.
        EXPECT_NE(bytes.find("/MediaBox [0 0 595"), std::string::npos);
    }
}

TEST_F(StructuredPdfRendered, TheContentCheckRunsOnTheMadePdf) {
    SKIP_WITHOUT_BROWSER();
    LogLines log;
    // A document that passed no check of ours: its print names neither the client nor
    // this MARK, and is refused like any PDF.
    EXPECT_FALSE(pdf::save_pdf_from_structured(fixture_document("ubl_invoice.xml"), "400009999999999", month,
                                               "800111222", shared_printer()));
    EXPECT_TRUE(log.contains("το PDF από τα δομημένα στοιχεία δεν αναφέρει ούτε το ΑΦΜ"));
    EXPECT_TRUE(std::filesystem::is_empty(month));
    // A print that fails saves nothing.
    EXPECT_FALSE(pdf::save_pdf_from_structured(
        fixture_document("ubl_invoice.xml"), FIXTURE_MARK, month, FIXTURE_CLIENT_AFM,
        [](std::string_view, std::string_view) { return std::nullopt; }));
    EXPECT_TRUE(std::filesystem::is_empty(month));
}

TEST_F(StructuredPdfRendered, OurPageFetchesNothingAndRunsNoScript) {
    SKIP_WITHOUT_BROWSER();
    auto sim = Sim::start({{"routes", nlohmann::json::array()}});
    ASSERT_TRUE(sim);
    const std::string beacon = sim->origin("beacon.localhost");
    // Markup that would load and run if the page were not cut off: images, styles, a
    // frame, a font, a refresh, scripts inline and from outside.
    const std::string html =
        "<html><head><meta http-equiv=\"refresh\" content=\"0;url=" + beacon +
        "/refresh\">"
        "<link rel=\"stylesheet\" href=\"" +
        beacon +
        "/style.css\">"
        "<style>@font-face{font-family:x;src:url(" +
        beacon +
        "/font.woff)} body{font-family:x}</style>"
        "<script src=\"" +
        beacon +
        "/script.js\"></script></head>"
        "<body onload=\"document.body.textContent='ONLOAD RAN'\"><p>ΤΙΜΟΛΟΓΙΟ MARK 400001234567890</p>"
        "<img src=\"" +
        beacon + "/pixel.png\"><iframe src=\"" + beacon +
        "/frame\"></iframe>"
        "<script>document.body.textContent='SCRIPT RAN'; new Image().src='" +
        beacon +
        "/js';</script>"
        "</body></html>";
    const auto bytes = shared_render_stack().print_html_to_pdf(html, FIXTURE_MARK);
    ASSERT_TRUE(bytes);
    const auto text = pdf::pdf_text(*bytes);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("ΤΙΜΟΛΟΓΙΟ MARK 400001234567890"), std::string::npos) << *text;
    EXPECT_EQ(text->find("RAN"), std::string::npos) << *text;
    // Whatever was started would have arrived by now; nothing may have.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (const auto& r : sim->requests()) ADD_FAILURE() << "a request left our page: " << r.path;
}

}  // namespace
}  // namespace kivotos::test

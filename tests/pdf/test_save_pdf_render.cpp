// The viewer-page end of a save with the real headless browser: the eskap print page
// is what gets rendered, and the PDF that lands at the target names the client.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pdf/pdf_check.hpp"
#include "pdf/save_pdf_fixture.hpp"
#include "render/render_test_support.hpp"

namespace kivotos::test {
namespace {

using nlohmann::json;

class SavePdfRendered : public SavePdfTest {};

TEST_F(SavePdfRendered, EskapPrintPageIsRenderedByTheBrowserAndSaved) {
    SKIP_WITHOUT_BROWSER();
    const std::string ek = "eskap.localhost";
    start(json::array(
        {html_route(ek, "/v/5",
                    "<html><body><div id=app>viewer</div>"
                    "<script>var p = \"/invoice_print.php?id=5&amp;k=z\";</script></body></html>"),
         html_route(ek, "/invoice_print.php",
                    "<html><body><h1>ΤΙΜΟΛΟΓΙΟ</h1><p>ΑΦΜ πελάτη: 094019245</p>"
                    "<p>MARK 400001234567890</p></body></html>")}));
    const bool saved_ok = pdf::save_pdf_from_url(
        session(), url(ek, "/v/5"), DOC_MARK, month, credentials, CLIENT_AFM,
        [](std::string_view u, const std::filesystem::path& t, std::string_view m, std::string_view a) {
            return shared_render_stack().render_page_to_pdf(u, t, m, a);
        });
    ASSERT_TRUE(saved_ok);
    std::vector<std::string> print_requests;
    for (const auto& r : raw_requests())
        if (r.path == "/invoice_print.php") print_requests.push_back(r.query);
    ASSERT_FALSE(print_requests.empty());
    EXPECT_EQ(print_requests[0], "id=5&k=z");
    const std::string pdf = read_text_file(target());
    ASSERT_EQ(pdf.substr(0, 4), "%PDF");
    EXPECT_EQ(pdf::pdf_looks_right(pdf, CLIENT_AFM, ""), pdf::Verdict::yes);
    EXPECT_FALSE(std::filesystem::exists(pdf::work_file_for(target())));
}

}  // namespace
}  // namespace kivotos::test

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/file_names.hpp"
#include "pdf/save_pdf_fixture.hpp"

namespace kivotos::test {
namespace {

using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

const std::string PROV = "prov.localhost";
const std::string LINE = "    Mark " + DOC_MARK + ": ";

std::string json_body(const std::string& pdf) {
    return json({{"success", true}, {"data", base64(pdf)}}).dump();
}

class SavePdf : public SavePdfTest {};

// ---- the official "/pdf" address and the link itself ----

TEST_F(SavePdf, OfficialAddressComesFirstAndEndsTheAttempt) {
    start(json::array(
        {pdf_route(PROV, "/inv/1/pdf", invoice_pdf()), pdf_route(PROV, "/inv/1", invoice_pdf())}));
    EXPECT_TRUE(save(url(PROV, "/inv/1")));
    EXPECT_THAT(requests(), ElementsAre(PROV + " /inv/1/pdf"));
    EXPECT_THAT(log.lines(), ElementsAre(LINE + "γνήσιο PDF μέσω του επίσημου «/pdf»."));
    EXPECT_EQ(read_text_file(target()), invoice_pdf());
    // A provider never sees the client's credentials.
    EXPECT_FALSE(raw_requests()[0].has_header("aade-user-id"));
    EXPECT_FALSE(raw_requests()[0].has_header("ocp-apim-subscription-key"));
}

TEST_F(SavePdf, OfficialAddressAnsweringJsonWithABase64Pdf) {
    start(json::array({{{"host", PROV},
                        {"path", "/inv/1/pdf"},
                        {"body", json_body(invoice_pdf())},
                        {"headers", {{"Content-Type", "application/json"}}}}}));
    EXPECT_TRUE(save(url(PROV, "/inv/1")));
    EXPECT_THAT(log.lines(), ElementsAre(LINE + "γνήσιο PDF μέσα σε απάντηση JSON (base64)."));
    EXPECT_EQ(read_text_file(target()), invoice_pdf());
}

TEST_F(SavePdf, OfficialRefusedThenTheLinkGivesAPdfWithoutASuccessLine) {
    start(json::array({status_route(PROV, "/inv/1/pdf", 404), pdf_route(PROV, "/inv/1", invoice_pdf())}));
    EXPECT_TRUE(save(url(PROV, "/inv/1")));
    EXPECT_THAT(requests(), ElementsAre(PROV + " /inv/1/pdf", PROV + " /inv/1"));
    EXPECT_TRUE(log.lines().empty());
    EXPECT_TRUE(saved());
}

TEST_F(SavePdf, ForeignPdfFromTheOfficialAddressMovesOnAndFromTheLinkEndsInFalse) {
    start(json::array(
        {pdf_route(PROV, "/inv/1/pdf", foreign_pdf()), pdf_route(PROV, "/inv/1", foreign_pdf())}));
    EXPECT_FALSE(save(url(PROV, "/inv/1")));
    const std::string rejected =
        " δεν αναφέρει ούτε το ΑΦΜ του πελάτη ούτε τον MARK - ΔΕΝ αποθηκεύτηκε (άλλου το παραστατικό;).";
    EXPECT_THAT(log.lines(), ElementsAre(LINE + "το PDF από επίσημο /pdf" + rejected,
                                         LINE + "το PDF από το ίδιο το link" + rejected));
    EXPECT_TRUE(rendered.empty());
    EXPECT_FALSE(saved());
}

TEST_F(SavePdf, ScannedPdfWithoutTextIsSaved) {
    start(json::array({pdf_route(PROV, "/inv/1", make_pdf_without_text())}));
    EXPECT_TRUE(save(url(PROV, "/inv/1")));
    EXPECT_EQ(read_text_file(target()), make_pdf_without_text());
}

TEST_F(SavePdf, QueryStaysBeforeTheOfficialSuffixAndTheLogNeverShowsIt) {
    start(json::array(
        {{{"host", PROV}, {"path", "/inv"}, {"query", {{"token", "secret/pdf"}}}, {"status", 403}},
         {{"host", PROV}, {"path", "/inv"}, {"status", 500}, {"body", "oops"}}}));
    EXPECT_FALSE(save(url(PROV, "/inv?token=secret")));
    EXPECT_THAT(requests(), ElementsAre(PROV + " /inv?token=secret/pdf", PROV + " /inv?token=secret"));
    EXPECT_THAT(log.lines(),
                ElementsAre("    Link for mark " + DOC_MARK +
                            " did not return a PDF (status 500, content-type text/plain; charset=utf-8). "
                            "URL: " +
                            url(PROV, "/inv") + "?... Skipped."));
}

TEST_F(SavePdf, PdfContentTypeCountsOnlyWithAPdfHeaderInTheFirstKilobyte) {
    const std::string junk_then_pdf = std::string(300, '\n') + invoice_pdf();
    start(json::array(
        {pdf_route(PROV, "/error", "<html><body>Σφάλμα: το παραστατικό δεν βρέθηκε</body></html>"),
         pdf_route(PROV, "/junk", junk_then_pdf)}));
    EXPECT_FALSE(save(url(PROV, "/error")));
    EXPECT_FALSE(saved());
    EXPECT_THAT(log.lines().back(),
                HasSubstr("did not return a PDF (status 200, content-type application/pdf)"));
    EXPECT_TRUE(rendered.empty());

    EXPECT_TRUE(save(url(PROV, "/junk")));
    EXPECT_EQ(read_text_file(target()), junk_then_pdf);
}

TEST_F(SavePdf, LinkAnsweringJsonWithABase64Pdf) {
    start(json::array({{{"host", PROV},
                        {"path", "/inv/1"},
                        {"body", json_body(invoice_pdf())},
                        {"headers", {{"Content-Type", "text/plain"}}}}}));
    EXPECT_TRUE(save(url(PROV, "/inv/1")));
    EXPECT_THAT(log.lines(), ElementsAre(LINE + "γνήσιο PDF μέσα σε απάντηση JSON (base64)."));
}

TEST_F(SavePdf, LinkThatIsAlreadyAnOfficialAddressIsAskedOnce) {
    start(json::array({pdf_route(PROV, "/inv/1/PDF/", invoice_pdf())}));
    EXPECT_TRUE(save(url(PROV, "/inv/1/PDF/")));
    EXPECT_THAT(requests(), ElementsAre(PROV + " /inv/1/PDF/"));
}

TEST_F(SavePdf, MarkThatIsNotAFileNameNeverLeavesTheMonthFolder) {
    start(json::array({pdf_route(PROV, "/inv/1", make_pdf_without_text())}));
    EXPECT_TRUE(save(url(PROV, "/inv/1"), "../../x"));
    EXPECT_TRUE(std::filesystem::exists(month / safe_pdf_file_name("../../x")));
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path())) {
        if (entry.path().filename() == "x.pdf") ++files;
    }
    EXPECT_EQ(files, 0);
}

// ---- credentials on the tax authority's domain ----

TEST_F(SavePdf, AadeLinkRedirectedToAProviderSendsCredentialsOnTheFirstHopOnly) {
    const std::string aade = "www1.aade.localhost";
    start(json::array(
        {{{"host", aade}, {"path", "/inv/ab/pdf"}, {"redirect", "http://prov.localhost:{port}/file/ab"}},
         pdf_route(PROV, "/file/ab", invoice_pdf())}));
    EXPECT_TRUE(save(url(aade, "/inv/ab")));
    const auto sent = raw_requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].headers.at("aade-user-id"), "user1");
    EXPECT_EQ(sent[0].headers.at("ocp-apim-subscription-key"), "key1");
    EXPECT_EQ(sent[1].host, PROV);
    EXPECT_FALSE(sent[1].has_header("aade-user-id"));
    EXPECT_FALSE(sent[1].has_header("ocp-apim-subscription-key"));
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_THAT(log.lines()[0], StartsWith("  Ανακατεύθυνση εκτός ΑΑΔΕ προς http://prov.localhost:"));
    EXPECT_EQ(log.lines()[1], LINE + "γνήσιο PDF μέσω του επίσημου «/pdf».");
}

TEST_F(SavePdf, AadeLinkItselfIsFetchedWithTheCredentials) {
    const std::string aade = "www1.aade.localhost";
    start(json::array({status_route(aade, "/inv/ab/pdf", 404), pdf_route(aade, "/inv/ab", invoice_pdf())}));
    EXPECT_TRUE(save(url(aade, "/inv/ab")));
    const auto sent = raw_requests();
    ASSERT_EQ(sent.size(), 2u);
    for (const auto& r : sent) EXPECT_EQ(r.headers.at("aade-user-id"), "user1") << r.path;
}

// ---- the Epsilon stage ----

TEST_F(SavePdf, EpsilonGetfileGivesTheGenuinePdf) {
    const std::string eps = "www.epsilon.localhost";
    start(json::array({{{"host", eps},
                        {"path", "/filedocument/getfile"},
                        {"query", {{"fileType", "2"}, {"documentId", "ab12"}}},
                        {"body_base64", base64(invoice_pdf())}}}));
    EXPECT_TRUE(save(url(eps, "/fd/ab12:77")));
    EXPECT_THAT(requests(), ElementsAre(eps + " /filedocument/getfile?fileType=2&documentId=ab12"));
    EXPECT_THAT(log.lines(), ElementsAre(LINE + "γνήσιο PDF μέσω Epsilon getfile (χωρίς Cloudflare)."));
}

TEST_F(SavePdf, EpsilonHostWithoutAPdfStaysPendingAndIsNotRendered) {
    const std::string eps = "www.epsilon.localhost";
    start(json::array(
        {status_route(eps, "/filedocument/getfile", 404), status_route(eps, "/fd/ab12:77/pdf", 403)}));
    EXPECT_FALSE(save(url(eps, "/fd/ab12:77")));
    EXPECT_EQ(requests().size(), 2u);
    EXPECT_THAT(log.lines(),
                ElementsAre(LINE + "Epsilon χωρίς διαθέσιμο PDF (getfile 404, /pdf 403) - μένει εκκρεμές."));
    EXPECT_TRUE(rendered.empty());
}

TEST_F(SavePdf, EpsilonOfficialAddressIsNotFollowedOffTheEpsilonHost) {
    const std::string eps = "www.epsilon.localhost";
    start(json::array(
        {status_route(eps, "/filedocument/getfile", 404),
         {{"host", eps}, {"path", "/fd/ab12:77/pdf"}, {"redirect", "http://prov.localhost:{port}/x.pdf"}},
         pdf_route(PROV, "/x.pdf", invoice_pdf())}));
    EXPECT_FALSE(save(url(eps, "/fd/ab12:77")));
    EXPECT_THAT(requests(), ElementsAre(eps + " /filedocument/getfile?fileType=2&documentId=ab12",
                                        eps + " /fd/ab12:77/pdf"));
    EXPECT_THAT(log.lines(),
                ElementsAre(LINE + "Epsilon χωρίς διαθέσιμο PDF (getfile 404, /pdf 302) - μένει εκκρεμές."));
}

TEST_F(SavePdf, EpsilonLinkEndingInPdfIsAskedOnceAsTheOfficialAddress) {
    const std::string eps = "epsilon.localhost";
    start(json::array(
        {status_route(eps, "/filedocument/getfile", 500), pdf_route(eps, "/fd/ab12:77/pdf", invoice_pdf())}));
    EXPECT_TRUE(save(url(eps, "/fd/ab12:77/pdf")));
    EXPECT_THAT(requests(), ElementsAre(eps + " /filedocument/getfile?fileType=2&documentId=ab12",
                                        eps + " /fd/ab12:77/pdf"));
    EXPECT_THAT(log.lines(), ElementsAre(LINE + "γνήσιο PDF μέσω του επίσημου «/pdf» (Epsilon)."));

    start(json::array(
        {status_route(eps, "/filedocument/getfile", 500), status_route(eps, "/fd/ab12:77/pdf", 410)}));
    EXPECT_FALSE(save(url(eps, "/fd/ab12:77/pdf"), "2"));
    EXPECT_THAT(log.lines().back(), HasSubstr("(getfile 500, /pdf 410)"));
}

TEST_F(SavePdf, EpsilonShapeOnAProviderDomainGoesOnWithTheLinkItself) {
    const std::string path = "/fd/0123456789abcdef0123:45";
    start(json::array({status_route(PROV, "/filedocument/getfile", 404),
                       status_route(PROV, path + "/pdf", 404), pdf_route(PROV, path, invoice_pdf())}));
    EXPECT_TRUE(save(url(PROV, path)));
    EXPECT_THAT(requests(),
                ElementsAre(PROV + " /filedocument/getfile?fileType=2&documentId=0123456789abcdef0123",
                            PROV + " " + path + "/pdf", PROV + " " + path));
    EXPECT_THAT(
        log.lines(),
        ElementsAre(LINE +
                    "το endpoint τύπου Epsilon του prov.localhost απάντησε 404 - δοκιμή της σελίδας."));
}

// ---- viewer pages ----

TEST_F(SavePdf, EntersoftViewerPageGivesItsDownloadPdf) {
    const std::string es = "entersoft.localhost";
    start(json::array(
        {html_route(es, "/view/9", "<a class=\"btn\" href=\"/api/DownloadPDFFile?id=9&amp;t=abc\">PDF</a>"),
         {{"host", es},
          {"path", "/api/DownloadPDFFile"},
          {"query", {{"id", "9"}, {"t", "abc"}}},
          {"body_base64", base64(invoice_pdf())}}}));
    EXPECT_TRUE(save(url(es, "/view/9")));
    EXPECT_THAT(requests(),
                ElementsAre(es + " /view/9/pdf", es + " /view/9", es + " /api/DownloadPDFFile?id=9&t=abc"));
    EXPECT_THAT(log.lines(), ElementsAre(LINE + "direct PDF via entersoft DownloadPDFFile endpoint."));
    EXPECT_TRUE(rendered.empty());
}

TEST_F(SavePdf, EntersoftDownloadThatTimesOutIsIgnoredAndThePageRendered) {
    const std::string es = "entersoft.localhost";
    hooks.timeouts.read = std::chrono::milliseconds(200);
    start(json::array(
        {html_route(es, "/view/9", "<a href=\"/api/DownloadPDFFile?id=9\">PDF</a>"),
         {{"host", es}, {"path", "/api/DownloadPDFFile"}, {"delay_ms", 1200}, {"body", "late"}}}));
    render_result = true;
    EXPECT_TRUE(save(url(es, "/view/9")));
    ASSERT_EQ(rendered.size(), 1u);
    EXPECT_EQ(rendered[0].url, url(es, "/view/9"));
    EXPECT_EQ(rendered[0].target, target());
    EXPECT_EQ(rendered[0].mark, DOC_MARK);
    EXPECT_EQ(rendered[0].afm, CLIENT_AFM);
    EXPECT_THAT(log.lines(), ElementsAre("    Link for mark " + DOC_MARK +
                                         " is an HTML viewer page - rendering to PDF headlessly..."));
    EXPECT_EQ(session().failure_count(es), 0);
}

TEST_F(SavePdf, PegasusViewerPageGivesItsPrintPdf) {
    const std::string pg = "pegasus.localhost";
    start(json::array({html_route(pg, "/einv/view.php",
                                  "<button onclick=\"invoice_print_pdf( 'AbC123' , 'el')\">PDF</button>"),
                       {{"host", pg},
                        {"path", "/pegasus/einv07/invoice_print_pdf.php"},
                        {"query", {{"auth_code", "AbC123"}, {"lang", "el"}}},
                        {"body_base64", base64(invoice_pdf())}}}));
    EXPECT_TRUE(save(url(pg, "/einv/view.php")));
    EXPECT_THAT(log.lines(), ElementsAre(LINE + "direct PDF via pegasus invoice_print_pdf endpoint."));
}

TEST_F(SavePdf, EskapViewerPageHasItsPrintPageRendered) {
    const std::string ek = "www.eskap.localhost";
    start(
        json::array({html_route(ek, "/v/5", "<script>var p = '/invoice_print.php?id=5&amp;k=z';</script>")}));
    render_result = true;
    EXPECT_TRUE(save(url(ek, "/v/5")));
    ASSERT_EQ(rendered.size(), 1u);
    EXPECT_EQ(rendered[0].url, url(ek, "/invoice_print.php?id=5&k=z"));
    EXPECT_THAT(log.lines(), ElementsAre(LINE + "rendering eskap print page (clean A4, no viewer buttons).",
                                         "    Link for mark " + DOC_MARK +
                                             " is an HTML viewer page - rendering to PDF headlessly..."));
}

TEST_F(SavePdf, OtherViewerPagesAreRenderedAndARenderFailureIsFalse) {
    start(json::array({html_route(PROV, "/viewer", "<html><body>loading…</body></html>")}));
    EXPECT_FALSE(save(url(PROV, "/viewer")));
    ASSERT_EQ(rendered.size(), 1u);
    EXPECT_EQ(rendered[0].url, url(PROV, "/viewer"));
}

// ---- request errors and the breaker ----

TEST_F(SavePdf, ReadTimeoutEndsTheAttemptWithoutChargingTheBreaker) {
    hooks.timeouts.read = std::chrono::milliseconds(200);
    // The silence must outlast the limit by more than a second: while no data comes,
    // the transfer's progress (where the limit is judged) is only reported about once a second.
    start(json::array({{{"host", PROV},
                        {"path", "/inv/1"},
                        {"query", {{"secret", "1/pdf"}}},
                        {"delay_ms", 3000},
                        {"body", "late"}},
                       pdf_route(PROV, "/inv/1", invoice_pdf())}));
    EXPECT_FALSE(save(url(PROV, "/inv/1?secret=1")));
    EXPECT_EQ(requests().size(), 1u);  // the link itself is not asked
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_THAT(log.lines()[0], StartsWith("    Failed to download PDF for mark " + DOC_MARK + ": "));
    EXPECT_THAT(log.lines()[0], ::testing::EndsWith(". Skipped."));
    EXPECT_THAT(log.lines()[0], ::testing::Not(HasSubstr("secret")));
    EXPECT_EQ(session().failure_count(PROV), 0);
    EXPECT_FALSE(session().is_tripped(PROV));
}

// Links come from the issuer's XML unchecked: whatever their scheme or form, no line
// shows their token (past the first 28 characters of the path) or their query.
TEST_F(SavePdf, NoLineQuotesALinksTokenOrQueryWhateverItsScheme) {
    const std::string token = "/inv/0123456789abcdef0123456789-TOKEN";
    const std::string elsewhere = "ftp://x.localhost" + token + "?key=SECRET";
    const std::string aade = "a.aade.localhost";
    start(json::array({{{"host", aade}, {"path", "/r/pdf"}, {"redirect", elsewhere}},
                       status_route(PROV, "/r/pdf", 404),
                       {{"host", PROV}, {"path", "/r"}, {"redirect", elsewhere}}}));
    const std::string links[] = {
        elsewhere,
        "https:/h.localhost" + token + "?key=SECRET",
        "h.localhost" + token + "?key=SECRET",
        "javascript:alert(1)//" + token + "?key=SECRET",
        "HTTPS://down.localhost:" + std::to_string(closed_port()) + token + "?key=SECRET",
        url(aade, "/r"),
        url(PROV, "/r"),
    };
    int n = 0;
    for (const auto& link : links) EXPECT_FALSE(save(link, std::to_string(++n))) << link;
    ASSERT_FALSE(log.lines().empty());
    for (const auto& line : log.lines()) {
        EXPECT_THAT(line, ::testing::Not(HasSubstr("SECRET")));
        EXPECT_THAT(line, ::testing::Not(HasSubstr("TOKEN")));
    }
}

TEST_F(SavePdf, FourthDocumentOfATrippedHostIsRefusedWithoutARequest) {
    const std::string down = "down.localhost";
    start(json::array({pdf_route(down, "/d4", invoice_pdf())}));
    const std::string dead = "http://" + down + ":" + std::to_string(closed_port());
    for (int i = 1; i <= 3; ++i) {
        EXPECT_FALSE(save(dead + "/d" + std::to_string(i), std::to_string(i)));
        EXPECT_THAT(log.lines().back(),
                    ::testing::AnyOf(StartsWith("    Failed to download PDF for mark " + std::to_string(i)),
                                     StartsWith("    ΠΡΟΣΟΧΗ: ο διακομιστής down.localhost δεν απαντά")));
    }
    EXPECT_TRUE(session().is_tripped(down));
    const std::size_t lines_before = log.lines().size();
    EXPECT_FALSE(save(url(down, "/d4"), "4"));
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(log.lines().size(), lines_before);
    EXPECT_EQ(session().skipped_count(down), 1);
}

TEST_F(SavePdf, AnAnswerOfAnyStatusClearsTheFailureCount) {
    start(json::array({status_route(PROV, "/inv/1", 503)}));
    const std::string dead = "http://" + PROV + ":" + std::to_string(closed_port());
    EXPECT_FALSE(save(dead + "/a", "1"));
    EXPECT_FALSE(save(dead + "/b", "2"));
    EXPECT_EQ(session().failure_count(PROV), 2);
    EXPECT_FALSE(save(url(PROV, "/inv/1"), "3"));
    EXPECT_EQ(session().failure_count(PROV), 0);
}

}  // namespace
}  // namespace kivotos::test

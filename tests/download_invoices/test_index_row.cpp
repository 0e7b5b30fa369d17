// The index row of a myDATA document: which element each column comes from.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "download_invoices/client_sync.hpp"
#include "download_invoices/index_update.hpp"
#include "platform/platform.hpp"
#include "support/temp_dir.hpp"

namespace kivotos::download {
namespace {

// Issuer and counterpart both carry a ΑΦΜ and a name, and fields outside the issuer and
// the summary share their names.
constexpr const char* DOC = R"(<invoice xmlns="http://www.aade.gr/myDATA/invoice/v1.0" xmlns:n="urn:n">
  <uid>U</uid>
  <mark> 400001000000001 </mark>
  <paymentMethods><name>outside</name><vatNumber>1</vatNumber></paymentMethods>
  <issuer><vatNumber>800111222</vatNumber><country>GR</country><branch>0</branch>
    <name>ΠΡΟΜΗΘΕΥΤΗΣ &amp; ΣΙΑ</name></issuer>
  <counterpart><vatNumber>094019245</vatNumber><name>ΠΕΛΑΤΗΣ</name></counterpart>
  <invoiceHeader><n:Series>Α1</n:Series><AA>77</AA><issueDate>2025-03-04</issueDate>
    <invoiceType>1.1</invoiceType></invoiceHeader>
  <invoiceDetails><netValue>5</netValue><vatAmount>1</vatAmount></invoiceDetails>
  <totalNetValue>999</totalNetValue>
  <invoiceSummary><totalNetValue>100.00</totalNetValue><totalVatAmount>24.00</totalVatAmount>
    <totalGrossValue>124.00</totalGrossValue></invoiceSummary>
  <qrUrl>  </qrUrl>
  <qrCodeUrl>https://p.example/v?QrCode=abc//</qrCodeUrl>
</invoice>)";

// pugixml copies the input text, but its nodes point into the document, so the caller must keep
// the returned document for as long as it uses them.
pugi::xml_document parsed(const char* xml, unsigned options) {
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(xml, options));
    return doc;
}

TEST(IndexRowFromDoc, TakesEachColumnFromItsElement) {
    // parse_embed_pcdata keeps an element's text on the element itself instead of in a child text
    // node. Both layouts must give the same row.
    for (unsigned options : {pugi::parse_default, pugi::parse_default | pugi::parse_embed_pcdata}) {
        const auto doc = parsed(DOC, options);
        // The ΑΦΜ and name are the issuer's, never the counterpart's (the client).
        const auto expense = index_row_from_doc(doc.document_element());
        // Blanks around the MARK are trimmed, &amp; is decoded and the n: prefix of Series is
        // ignored. The net value is the summary's 100.00, not the 999 that stands directly under
        // the invoice. The blank qrUrl is passed over for qrCodeUrl, which loses its trailing
        // slashes: "abc//" becomes "abc".
        EXPECT_EQ(expense, (index::IndexRow{"400001000000001", std::string(index::KIND_EXPENSE), "2025-03-04",
                                            "800111222", "ΠΡΟΜΗΘΕΥΤΗΣ & ΣΙΑ", "1.1", "Α1", "77", "100.00",
                                            "24.00", "124.00", "https://p.example/v?QrCode=abc"}));
        // A mark passed in takes precedence over the one in the document.
        EXPECT_EQ(index_row_from_doc(doc.document_element(), "42").mark, "42");
    }
}

TEST(IndexRowFromDoc, MissingPartsStayEmpty) {
    // invoiceMark serves as the MARK when there is no mark element. The name, vatNumber and
    // totalNetValue lie outside an issuer or a summary, so they must not fill the columns left
    // empty by the bare issuer.
    const auto doc = parsed(R"(<invoice><invoiceMark>7</invoiceMark><name>outside</name>
        <vatNumber>1</vatNumber><totalNetValue>3</totalNetValue><issuer/></invoice>)",
                            pugi::parse_default);
    const auto row = index_row_from_doc(doc.document_element());
    EXPECT_EQ(row, (index::IndexRow{"7", std::string(index::KIND_EXPENSE), "", "", "", "", "", "", "", "", "",
                                    ""}));
    // A null node is accepted, and the mark passed in still reaches the row.
    EXPECT_EQ(index_row_from_doc(pugi::xml_node{}, "5").mark, "5");
}

// An index that cannot be read is kept under a new name; the client's log says which.
TEST(UpdateIndex, AnUnreadableIndexSetAsideIsNamedInTheClientsWarning) {
    test::TempDir dir;
    const auto client = dir / "Πελάτης";
    // C5 opens a two-byte UTF-8 sequence and F0 cannot continue it, so these bytes are not valid
    // UTF-8.
    test::write_text_file(client / "ΕΥΡΕΤΗΡΙΟ.csv", "MARK;\xC5\xF0\xF9\r\n1;\xC1\r\n");  // Windows-1253
    index::IndexRow row;
    row.mark = "400000000000001";
    row.kind = std::string(index::KIND_EXPENSE);
    std::vector<std::string> lines;
    update_index(dir.path(), "Πελάτης", {row}, [&](std::string_view line) { lines.emplace_back(line); });
    // The new name has a part the test cannot foresee, so the file is found by the fixed piece
    // ".unreadable-".
    std::filesystem::path kept;
    for (const auto& entry : std::filesystem::directory_iterator(client))
        if (platform::from_path(entry.path().filename()).find(".unreadable-") != std::string::npos)
            kept = entry.path();
    ASSERT_FALSE(kept.empty());
    // Fatal, since both lines are indexed below.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "[Πελάτης] Προειδοποίηση: το ΕΥΡΕΤΗΡΙΟ.csv δεν διαβαζόταν - φυλάχτηκε ως " +
                            platform::from_path(kept) + " και γράφεται καινούργιο ευρετήριο.");
    // The row counts as new, not updated: nothing in the file set aside was matched against it.
    EXPECT_EQ(lines[1], "[Πελάτης] Ευρετήριο: 1 νέα, 0 ενημερωμένα (ΕΥΡΕΤΗΡΙΟ.csv).");
}

}  // namespace
}  // namespace kivotos::download

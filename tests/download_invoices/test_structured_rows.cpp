// What a structured e-invoice gives the index: the columns myDATA's answer left empty,
// and its row of ΕΥΡΕΤΗΡΙΟ_XML.csv.
#include <gtest/gtest.h>

#include <fstream>

#include "common/utf8.hpp"
#include "download_invoices/structured_rows.hpp"
#include "invoice_index/structured_index.hpp"
#include "support/log_lines.hpp"
#include "support/temp_dir.hpp"

namespace kivotos::download {
namespace {

// Gives the tests here one invoice with known values. The four descriptions each set a case for
// the joined line text: a repeat, a line feed inside a text and an empty text, so that only "Χαρτί
// Α4 | Μελάνι μαύρο" is expected of them. The totals and the date are compared literally below, so
// a change here changes those expectations too.
einvoice::Document document() {
    einvoice::Document d;
    d.form = einvoice::Form::ubl_invoice;
    d.type = "1.1";
    d.series = "Α";
    d.aa = "17";
    d.issue_date = "2026-03-14";
    d.issuer = {"ΧΑΡΤΙΚΑ Α.Ε.", "094000017", "GR", ""};
    d.totals.net = "100.00";
    d.totals.vat = "24.00";
    d.totals.gross = "124.00";
    for (const char* text : {"Χαρτί Α4", "Μελάνι\nμαύρο", "", "Χαρτί Α4"}) {
        einvoice::Line line;
        line.description = text;
        d.lines.push_back(line);
    }
    return d;
}

TEST(StructuredRows, OnlyTheEmptyColumnsAreFilled) {
    index::IndexRow sparse;
    // The date and gross differ on purpose from the invoice's 2026-03-14 and 124.00. If the call
    // overwrote a filled column, the comparison would show it, which equal values would hide.
    sparse.mark = "400001234567890";
    sparse.date = "2026-03-15";
    sparse.afm = "094000017";
    sparse.gross = "124.0";
    fill_from_structured(sparse, document());
    // The comparison covers the whole row, so it also proves that the two columns given as empty
    // text stay empty after the call.
    EXPECT_EQ(sparse, (index::IndexRow{"400001234567890", "", "2026-03-15", "094000017", "ΧΑΡΤΙΚΑ Α.Ε.",
                                       "1.1", "Α", "17", "100.00", "24.00", "124.0", ""}));
}

// A form had after its document's pass fills only what the stored row lacks, with a row
// that holds nothing else, so the merge cannot overwrite what is there.
TEST(StructuredRows, AFormHadLaterFillsOnlyWhatTheStoredRowLacks) {
    const std::string expense(index::KIND_EXPENSE);
    const index::IndexRow sparse = index::make_row({{"mark", "400001234567890"},
                                                    {"kind", expense},
                                                    {"date", "2026-03-15"},
                                                    {"afm", "094000017"},
                                                    {"gross", "124.0"},
                                                    {"url", "http://x"}});
    // Holds a value in each column the invoice could supply but has no url, so an absent url alone
    // must not produce a row. Its values also differ from the invoice's, and still no correction
    // is expected.
    const index::IndexRow whole = index::make_row({{"mark", "400001234567891"},
                                                   {"kind", expense},
                                                   {"date", "2026-03-15"},
                                                   {"afm", "1"},
                                                   {"name", "Β"},
                                                   {"type", "1.1"},
                                                   {"series", "Β"},
                                                   {"aa", "2"},
                                                   {"net", "1"},
                                                   {"vat", "2"},
                                                   {"gross", "3"}});
    // Copied from the sparse row, gaps included, so that its kind is what sets it apart: the same
    // invoice that fills the expense row must give nothing here.
    index::IndexRow income = sparse;
    income.kind = index::KIND_INCOME;
    income.mark = "400001234567892";
    const std::vector<index::IndexRow> stored = {sparse, whole, income};
    const auto rows = rows_filling_stored(stored, {{sparse.mark, document()},
                                                   {whole.mark, document()},
                                                   {income.mark, document()},
                                                   {"400001234567899", document()}});
    ASSERT_EQ(rows.size(), 1u);  // nothing to fill, an income row, no stored row: none
    // The mark, kind and date come from the stored row, so the date is 2026-03-15 and not the
    // invoice's 2026-03-14. The afm and gross are left out because the stored row already has
    // them; a merge of this row therefore has no value to put over theirs.
    EXPECT_EQ(rows[0], index::make_row({{"mark", sparse.mark},
                                        {"kind", expense},
                                        {"date", sparse.date},
                                        {"name", "ΧΑΡΤΙΚΑ Α.Ε."},
                                        {"type", "1.1"},
                                        {"series", "Α"},
                                        {"aa", "17"},
                                        {"net", "100.00"},
                                        {"vat", "24.00"}}));
}

TEST(StructuredRows, TheLinesDistinctOnOneLineAndCut) {
    // The last argument chooses the pdf text: true gives PDF_MADE_FROM_XML and false, further
    // down, PDF_FROM_PROVIDER. The form text comes from the document's form.
    const index::StructuredRow row = structured_row("4", document(), true);
    EXPECT_EQ(row.mark, "4");
    EXPECT_EQ(row.entry, (index::StructuredEntry{"EN16931", std::string(index::PDF_MADE_FROM_XML),
                                                 "Χαρτί Α4 | Μελάνι μαύρο"}));
    einvoice::Document many = document();
    many.form = einvoice::Form::mydata_detailed;
    many.lines.clear();
    // Each description takes 26 bytes before its number, as Greek letters are two bytes in UTF-8.
    // With the numbers and the three-byte separators the 3000 distinct texts come to about 98,000
    // bytes, so the joined text has to be cut.
    for (int i = 0; i < 3000; ++i) {
        einvoice::Line line;
        line.description = "Είδος αριθμός " + std::to_string(i);
        many.lines.push_back(line);
    }
    const index::StructuredRow cut = structured_row("5", many, false);
    EXPECT_EQ(cut.entry.form, "myDATA");
    EXPECT_EQ(cut.entry.pdf, index::PDF_FROM_PROVIDER);
    EXPECT_LE(cut.entry.lines.size(), LINE_TEXT_BYTES);
    // A UTF-8 character has at most four bytes, so backing up to a character boundary costs at
    // most three. A shorter result would mean that whole descriptions were dropped, and a cut
    // inside a character would fail the validity check that follows.
    EXPECT_GT(cut.entry.lines.size(), LINE_TEXT_BYTES - 4);
    EXPECT_TRUE(is_valid_utf8(cut.entry.lines));
    EXPECT_TRUE(cut.entry.lines.starts_with("Είδος αριθμός 0 | Είδος αριθμός 1 | "));
}

TEST(StructuredRows, TheMergeIsLoggedOnlyWhenItFails) {
    test::TempDir home("structured-rows");
    test::LogCatcher log;
    // The test makes no folder for the client first, so the update has to create it. It takes the
    // base folder and the client's name apart, while the load below takes the two joined.
    EXPECT_TRUE(update_structured_index(home.path(), "Πελάτης", {structured_row("4", document(), false)}));
    EXPECT_EQ(index::load_structured_index(home.path() / "Πελάτης").at("4").lines, "Χαρτί Α4 | Μελάνι μαύρο");
    EXPECT_TRUE(log.lines().empty());
    // A file where the client's folder should be.
    std::filesystem::create_directories(home.path() / "x");
    { std::ofstream(home.path() / "x" / "Πελάτης") << "not a folder"; }
    EXPECT_FALSE(
        update_structured_index(home.path() / "x", "Πελάτης", {structured_row("4", document(), false)}));
    // The catcher has been listening since before the successful update, so a count of one covers
    // both calls: silence for the first and a single warning for the second.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.lines()[0].starts_with("[Πελάτης] Προειδοποίηση: δεν γράφτηκε το ΕΥΡΕΤΗΡΙΟ_XML.csv ("))
        << log.lines()[0];
    EXPECT_TRUE(update_structured_index(home.path(), "Πελάτης", {}));
}

}  // namespace
}  // namespace kivotos::download

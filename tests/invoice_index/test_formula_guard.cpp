// A supplier's text that a spreadsheet would run as a formula never reaches the index
// file bare, and every text reads back exactly as the supplier wrote it.
#include <gtest/gtest.h>

#include "invoice_index/formula_guard.hpp"
#include "invoice_index/index_file.hpp"
#include "invoice_index/index_fixture.hpp"
#include "invoice_index/index_table.hpp"

namespace kivotos::index {
namespace {

constexpr std::size_t NAME = 4, SERIES = 6, AA = 7, NET = 8, GROSS = 10, URL = 11;

const std::string BOM = "\xEF\xBB\xBF";
const std::string HEADER =
    "MARK;Είδος;Ημερομηνία;ΑΦΜ;Επωνυμία;Τύπος;Σειρά;Αριθμός;Καθαρή αξία;ΦΠΑ;Συνολική αξία;Link\r\n";

struct GuardCase {
    std::size_t column;
    std::string value;   // the supplier's text
    std::string stored;  // the field as the file holds it
};

const GuardCase GUARD_CASES[] = {
    {SERIES, "=HYPERLINK(\"http://evil.example/\",\"Πατήστε\")",
     "\"'=HYPERLINK(\"\"http://evil.example/\"\",\"\"Πατήστε\"\")\""},
    {NAME, "=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0"},
    {AA, "+1+1", "'+1+1"},
    {NAME, "@SUM(1+1)", "'@SUM(1+1)"},
    {SERIES, "-2+3", "'-2+3"},
    {URL, "=HYPERLINK(\"http://evil.example/\")", "\"'=HYPERLINK(\"\"http://evil.example/\"\")\""},
    {NAME, "\t=71+2", "'\t=71+2"},  // trimmed on the way in, so only a hand-made row has it
    {NAME, "\r=71+2", "\"'\r=71+2\""},
    {AA, "-17", "'-17"},        // a number, but in a text field
    {NET, "-12.50", "-12.50"},  // a negative amount is a number and stays one
    {NET, "-3", "-3"},
    {GROSS, "-2+3", "'-2+3"},                          // an amount that is no number gets the guard too
    {NAME, "'Ο Μάστορας' Α.Ε.", "'Ο Μάστορας' Α.Ε."},  // the supplier's own apostrophe
    {NAME, "'=1+2", "''=1+2"},                         // ... before a formula: guarded, so it survives
    {NAME, "''-x", "'''-x"},
    {NAME, "'", "'"},
    {NAME, "Α = Β + Γ", "Α = Β + Γ"},  // a formula character inside the text is harmless
    {NAME, "ΑΘΗΝΑΪΚΗ ΖΥΘΟΠΟΙΙΑ Α.Ε.", "ΑΘΗΝΑΪΚΗ ΖΥΘΟΠΟΙΙΑ Α.Ε."},
    {SERIES, "Α-12", "Α-12"},
};

IndexRow with_value(std::size_t column, const std::string& value) {
    IndexRow row = test::row("400000000000001", "2026-03-02");
    row.field(column) = value;
    return row;
}

// The field of a one-row file that holds the value, as the writer stores it.
std::string expected_file(std::size_t column, const std::string& stored) {
    std::string record;
    const IndexRow base = test::row("400000000000001", "2026-03-02");
    for (std::size_t c = 0; c < COLUMN_COUNT; ++c) {
        if (c) record += ';';
        record += c == column ? stored : base.field(c);
    }
    return BOM + HEADER + record + "\r\n";
}

TEST(FormulaGuard, IsWrittenWhereNeededAndReadBackExactly) {
    for (const auto& c : GUARD_CASES) {
        SCOPED_TRACE(std::string(COLUMNS[c.column]) + " = " + c.value);
        const IndexRow row = with_value(c.column, c.value);
        const std::string text = format_index({row});
        EXPECT_EQ(text, expected_file(c.column, c.stored));
        const auto parsed = parse_index(text);
        ASSERT_TRUE(parsed);
        ASSERT_EQ(parsed->size(), 1u);
        EXPECT_EQ((*parsed)[0], row);
    }
}

TEST(FormulaGuard, NoStoredTextBeginsAFormula) {
    for (const auto& c : GUARD_CASES) {
        const std::string_view stored =
            c.stored.starts_with('"') ? std::string_view(c.stored).substr(1) : c.stored;
        const bool plain_amount = c.column >= NET && c.column <= GROSS && stored == c.value;
        if (!plain_amount) {
            EXPECT_EQ(std::string_view("=+-@\t\r").find(stored[0]), std::string_view::npos) << c.stored;
        }
    }
}

class FormulaGuardMerge : public test::ClientFolder {};

// Through the merge (the whole file, then the copy that rewrites only touched rows) and
// the search, a hostile text is the supplier's text, and a second identical read of it
// changes nothing.
TEST_F(FormulaGuardMerge, RoundTripsThroughMergeAndSearch) {
    std::vector<IndexRow> rows;
    long long mark = 400000000000100;
    for (const auto& c : GUARD_CASES) {
        if (c.value.starts_with('\t') || c.value.starts_with('\r'))
            continue;  // never reaches a merge untrimmed
        IndexRow r = with_value(c.column, c.value);
        r.mark = std::to_string(mark++);
        rows.push_back(r);
    }
    auto result = merge(folder, rows);
    ASSERT_TRUE(result.ok()) << *result.error;
    EXPECT_EQ(result.added, rows.size());
    EXPECT_EQ(load(folder), rows);
    const std::string written = test::read_bytes(file());

    result = merge(folder, rows);
    EXPECT_EQ(result.added, 0u);
    EXPECT_EQ(result.updated, 0u);
    EXPECT_EQ(test::read_bytes(file()), written);

    // A new row and an update of a guarded one, by the copy that keeps the other records.
    IndexRow update = rows[1];
    update.series = "=1+1";
    IndexRow added = test::row("400000000000999", "2026-03-02", "@Νέος");
    result = merge(folder, {update, added});
    EXPECT_EQ(result.added, 1u);
    EXPECT_EQ(result.updated, 1u);
    std::vector<IndexRow> expected = rows;
    expected[1] = update;
    expected.push_back(added);
    EXPECT_EQ(load(folder), expected);
    EXPECT_EQ(test::read_bytes(file()), format_index(expected));

    SearchFilter filter;
    filter.text = "=cmd|' /c";
    const auto hits = search(load(folder), filter);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].name, "=cmd|' /C calc'!A0");
    IndexTable table;
    filter.text = "'=1+2";
    ASSERT_EQ(search_file(folder, filter, table).value(), expected.size());
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table.field(0, NAME), "'=1+2");
}

// What an older version wrote carried every text bare: it reads as it did, and the next
// merge stores it behind the guard without changing a value.
TEST_F(FormulaGuardMerge, AnIndexWrittenBeforeReadsAsBeforeAndIsGuardedByTheNextMerge) {
    const std::string older = BOM + HEADER +
                              "1;ΕΞΟΔΑ;2026-01-05;094000001;=cmd|' /C calc'!A0;1.1;@A;+7;-10.00;-2.40;-12.40;"
                              "https://x.gr/1\r\n"
                              "2;ΕΞΟΔΑ;2026-01-06;094000001;'Ο Μάστορας';1.1;Α;8;1.00;0.24;1.24;\r\n";
    const auto parsed = parse_index(older);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->size(), 2u);
    EXPECT_EQ((*parsed)[0].name, "=cmd|' /C calc'!A0");
    EXPECT_EQ((*parsed)[0].series, "@A");
    EXPECT_EQ((*parsed)[0].aa, "+7");
    EXPECT_EQ((*parsed)[0].gross, "-12.40");
    EXPECT_EQ((*parsed)[1].name, "'Ο Μάστορας'");

    test::write_bytes(file(), older);
    const auto result = merge(folder, {test::row("3", "2026-01-07", "Νέος")});
    ASSERT_TRUE(result.ok()) << *result.error;
    EXPECT_EQ(result.added, 1u);
    EXPECT_EQ(result.updated, 0u);
    std::vector<IndexRow> expected = *parsed;
    expected.push_back(test::row("3", "2026-01-07", "Νέος"));
    EXPECT_EQ(load(folder), expected);
    const std::string now = test::read_bytes(file());
    EXPECT_NE(now.find(";'=cmd|' /C calc'!A0;1.1;'@A;'+7;-10.00;-2.40;-12.40;"), std::string::npos) << now;
    EXPECT_EQ(now, format_index(expected));
}

}  // namespace
}  // namespace kivotos::index

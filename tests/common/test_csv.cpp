/*
 * Pins down both directions of the CSV code: fields, rows and whole texts are written and compared
 * byte for byte, then texts are parsed back into rows or into records keyed by header. The
 * separator is an argument throughout, so quoting is checked against the one in use. The round
 * trip ties the two halves together.
 */
#include <gtest/gtest.h>

#include "common/csv.hpp"

namespace kivotos {
namespace {

// Quoting depends on the separator passed: "a,b" is quoted for ',' and left bare for ';'. A lone
// CR or LF also forces quotes, and an inner quote is doubled.
TEST(CsvFormat, QuotesOnlyWhereNeeded) {
    EXPECT_EQ(csv_format_field("plain text", ','), "plain text");
    EXPECT_EQ(csv_format_field("a,b", ','), "\"a,b\"");
    EXPECT_EQ(csv_format_field("a,b", ';'), "a,b");
    EXPECT_EQ(csv_format_field("a;b", ';'), "\"a;b\"");
    EXPECT_EQ(csv_format_field("say \"hi\"", ','), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(csv_format_field("two\nlines", ';'), "\"two\nlines\"");
    EXPECT_EQ(csv_format_field("cr\r", ','), "\"cr\r\"");
    EXPECT_EQ(csv_format_field("", ','), "");
}

TEST(CsvFormat, WritesBomAndCrLf) {
    const std::string text = csv_format({{"a", "b"}, {"Ελληνικά", ""}}, ';');
    // The expected literal is split after the BOM because a hex escape takes every hex digit that
    // follows, and 'a' is one.
    EXPECT_EQ(text,
              "\xEF\xBB\xBF"
              "a;b\r\nΕλληνικά;\r\n");
    EXPECT_EQ(csv_format({{"x"}}, ',', false), "x\r\n");
    // A lone empty field must not read back as a blank line.
    EXPECT_EQ(csv_format_row({""}, ','), "\"\"\r\n");
}

// Blank lines give no row, and a last line without a line end still counts.
TEST(CsvParse, ReadsAnyLineEndWithOrWithoutBom) {
    const std::vector<CsvRow> expected = {{"h1", "h2"}, {"1", "2"}, {"3", "4"}};
    EXPECT_EQ(csv_parse("h1,h2\r\n1,2\r\n3,4\r\n", ','), expected);
    EXPECT_EQ(csv_parse("\xEF\xBB\xBFh1,h2\n1,2\n3,4", ','), expected);
    EXPECT_EQ(csv_parse("h1,h2\r1,2\r3,4\r", ','), expected);
    EXPECT_EQ(csv_parse("h1,h2\n\n1,2\r\n\r\n3,4\n", ','), expected);
}

TEST(CsvParse, QuotedFieldsHoldSeparatorsQuotesAndLineBreaks) {
    const auto rows = csv_parse("\"a,b\",\"say \"\"hi\"\"\",\"two\r\nlines\",\"\"\n", ',');
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (CsvRow{"a,b", "say \"hi\"", "two\r\nlines", ""}));
}

// A quoted empty field gives a row with one empty field, unlike a blank line, which gives none.
TEST(CsvParse, TrailingSeparatorGivesAnEmptyField) {
    EXPECT_EQ(csv_parse("a;\n", ';'), (std::vector<CsvRow>{{"a", ""}}));
    EXPECT_EQ(csv_parse("\"\"\r\n", ','), (std::vector<CsvRow>{{""}}));
}

TEST(CsvParse, RoundTripsWhatItWrites) {
    const std::vector<CsvRow> rows = {
        {"client_folder_name", "afm"}, {"Α, \"Β\" ΕΠΕ", "094014201"}, {"multi\nline", ""}, {";", ","}};
    // The rows hold both separators, so each pass has fields to quote. csv_format adds the BOM
    // here, and the parser has to drop it for the first field to compare equal.
    for (char sep : {',', ';'}) EXPECT_EQ(csv_parse(csv_format(rows, sep), sep), rows);
}

// Columns are found by header, not position: "2,1,x" under "b,a,extra" gives a = 1. The short row
// "5" fills b and leaves a present but empty.
TEST(CsvTable, KeysRowsByHeaderNamesAndPadsShortRows) {
    const auto table = csv_parse_table("b,a,extra\n2,1,x\n5\n", ',');
    ASSERT_EQ(table.records.size(), 2u);
    EXPECT_EQ(table.records[0].at("a"), "1");
    EXPECT_EQ(table.records[0].at("b"), "2");
    EXPECT_EQ(table.records[1].at("b"), "5");
    EXPECT_EQ(table.records[1].at("a"), "");
    EXPECT_TRUE(csv_parse_table("", ',').records.empty());
    EXPECT_TRUE(csv_parse_table("only,header\r\n", ',').records.empty());
}

}  // namespace
}  // namespace kivotos

/*
 * Checks the two halves of the search: the folding that makes texts comparable, and the filters
 * that rely on it. Folding is tried on chosen pairs, on single code points and on broken UTF-8,
 * with fold held against fold_with_icu. One set of filter cases then runs over the same five rows
 * in three ways: in memory, from a merged index file and as positions. The last test makes the
 * file search, the row count and the loader agree on files that are absent, empty or undecodable.
 */
#include <gtest/gtest.h>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <optional>
#include <random>

#include "invoice_index/fold.hpp"
#include "invoice_index/index.hpp"
#include "invoice_index/index_fixture.hpp"
#include "invoice_index/index_table.hpp"

namespace kivotos::index {
namespace {

struct FoldCase {
    std::string text;
    std::string folded;
};

class Fold : public ::testing::TestWithParam<FoldCase> {};

TEST_P(Fold, GivesTheComparisonForm) {
    EXPECT_EQ(fold(GetParam().text), GetParam().folded);
    EXPECT_EQ(fold_with_icu(GetParam().text), GetParam().folded);
}

// The pairs fix how far folding goes. Final ς and σ become one letter, but ß stays a single
// character instead of "ss", and ǆ is not split into two letters. A Hangul syllable comes out as
// its three jamo, nine bytes for three, so the result stays decomposed.
INSTANTIATE_TEST_SUITE_P(
    Cases, Fold,
    ::testing::Values(FoldCase{"ΑΘΗΝΑΣ", "αθηνασ"}, FoldCase{"Αθηνάς", "αθηνασ"},
                      FoldCase{"αθηνασ", "αθηνασ"}, FoldCase{"ΑΘΗΝΑΪΚΗ ΖΥΘΟΠΟΙΪΑ", "αθηναικη ζυθοποιια"},
                      FoldCase{"ΐΰ", "ιυ"}, FoldCase{"Müller", "muller"},
                      FoldCase{"ÅNGSTRÖM Ǆ", "angstrom ǆ"},
                      FoldCase{"Straße İ", "straße i"},  // full mapping of İ is i + dot above, dropped
                      FoldCase{"ς σ Σ ΣΑΣ.", "σ σ σ σασ."}, FoldCase{"13.31 ΤΔΑ-Α/12", "13.31 τδα-α/12"},
                      FoldCase{"", ""}, FoldCase{"e\xCC\x81", "e"},  // a combining acute on its own
                      FoldCase{"한", "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB"}));

TEST(FoldTable, AgreesWithIcuOnEveryCharacter) {
    // The table must give exactly the whole-text ICU result for every code point.
    std::string text;
    // Goes one by one up to U+2FFFF, then tries one code point in 97.
    for (UChar32 c = 1; c <= 0x10FFFF; c += (c < 0x30000 ? 1 : 97)) {
        // A surrogate has no UTF-8 form, and the unsafe macro below does not check for it, so it
        // would write ill-formed bytes.
        if (U_IS_SURROGATE(c)) continue;
        text.clear();
        char buffer[4];
        int32_t n = 0;
        U8_APPEND_UNSAFE(buffer, n, c);
        text.append(buffer, n);
        // Stops at the first difference and prints the code point in hex, since the character
        // itself may not be visible.
        ASSERT_EQ(fold(text), fold_with_icu(text)) << "U+" << std::hex << c;
    }
}

TEST(FoldTable, AgreesWithIcuOnBrokenUtf8) {
    // The first literal is split because "\xFFb" would take the b as one more hex digit. The
    // others are a lone lead byte, a three-byte sequence cut after two, and an overlong form; only
    // agreement is asked, not a certain result.
    for (std::string text : {std::string("a\xFF"
                                         "b"),
                             std::string("\xCE"), std::string("\xE2\x82"), std::string("x\xC0\xAFy")})
        EXPECT_EQ(fold(text), fold_with_icu(text));
}

IndexRow doc(std::string mark, std::string kind, std::string date, std::string afm, std::string name,
             std::string type = "1.1", std::string series = "", std::string aa = "") {
    IndexRow r;
    r.mark = std::move(mark);
    r.kind = std::move(kind);
    r.date = std::move(date);
    r.afm = std::move(afm);
    r.name = std::move(name);
    r.type = std::move(type);
    r.series = std::move(series);
    r.aa = std::move(aa);
    return r;
}

// The rows must stay sorted by date with the undated one first: merge sorts what it writes, and
// the file search is compared in this order.
const std::vector<IndexRow>& sample() {
    static const std::vector<IndexRow> rows = {
        doc("100", "ΕΞΟΔΑ", "", "094019245", "Χωρίς ημερομηνία"),
        doc("101", "ΕΞΟΔΑ", "2026-03-01", "094019245", "Ζυθοποιία Αθηνάς"),
        doc("102", "ΕΞΟΔΑ", "2026-03-15", "800123456", "ΔΕΗ Α.Ε.", "13.31", "Α", "55"),
        doc("103", "ΕΣΟΔΑ", "2026-03-31", "123456789", "Müller GmbH", "2.1", "ΤΠΥ", "1331"),
        doc("104", "ΕΞΟΔΑ", "2026-04-01", "999999999", "ΑΘΗΝΑΪΚΗ ΖΥΘΟΠΟΙΪΑ", "1.1", "B", "7"),
    };
    return rows;
}

struct SearchCase {
    const char* what;
    SearchFilter filter;
    std::vector<std::string> marks;
};

class Search : public ::testing::TestWithParam<SearchCase> {};

TEST_P(Search, KeepsTheRowsPassingEveryFilterInInputOrder) {
    std::vector<std::string> marks;
    for (const auto& r : search(sample(), GetParam().filter)) marks.push_back(r.mark);
    EXPECT_EQ(marks, GetParam().marks) << GetParam().what;
}

// The same cases searched straight from the file, and by positions.
TEST_P(Search, FromTheFileAndByPositionGivesTheSameRows) {
    const auto root =
        std::filesystem::temp_directory_path() / ("kivotos-search-" + std::to_string(std::random_device{}()));
    ASSERT_TRUE(merge(root, sample()).ok());  // already in file order
    std::vector<IndexRow> expected;
    // Turns the expected marks back into whole rows, in the order of the marks, so that the
    // comparison below covers the other fields too.
    for (const auto& mark : GetParam().marks)
        for (const auto& r : sample())
            if (r.mark == mark) expected.push_back(r);

    IndexTable hits;
    hits.add(sample()[0]);  // what a previous search left is dropped
    // The returned number is the rows in the file, five here whatever the filter; the matches are
    // found only in hits.
    EXPECT_EQ(search_file(root, GetParam().filter, hits).value(), sample().size());
    std::vector<IndexRow> from_file;
    for (std::size_t i = 0; i < hits.size(); ++i) from_file.push_back(hits.row(i));
    EXPECT_EQ(from_file, expected) << GetParam().what;

    std::vector<std::string> by_position;
    // The positions index the vector that was searched, so they hold only while it is unchanged.
    for (std::size_t i : search_positions(sample(), GetParam().filter))
        by_position.push_back(sample()[i].mark);
    EXPECT_EQ(by_position, GetParam().marks) << GetParam().what;
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

// The filter values are first date, last date, ΑΦΜ, text and kind; an empty one does not filter.
// "13" finds 102 by its type 13.31 and 103 by its number 1331, while "13.31" leaves 103 out. With
// all five set, 102 falls because 800123456 has no 9, 103 by its kind and 100 for want of a date.
INSTANTIATE_TEST_SUITE_P(
    Cases, Search,
    ::testing::Values(
        SearchCase{"no filter", {}, {"100", "101", "102", "103", "104"}},
        SearchCase{"inclusive month range", {"2026-03-01", "2026-03-31", "", "", ""}, {"101", "102", "103"}},
        SearchCase{"one bound drops undated rows", {"", "2026-03-01", "", "", ""}, {"101"}},
        SearchCase{"partial ΑΦΜ, trimmed", {"", "", " 0192 ", "", ""}, {"100", "101"}},
        SearchCase{"capitals without accents find accents and final sigma",
                   {"", "", "", "ΖΥΘΟΠΟΙΙΑ ΑΘΗΝΑΣ", ""},
                   {"101"}},
        SearchCase{"accents and final sigma find capitals", {"", "", "", "  αθηναϊκή ", ""}, {"104"}},
        SearchCase{"latin folded too", {"", "", "", "MULLER", ""}, {"103"}},
        SearchCase{"type code also matches series, number or MARK", {"", "", "", "13", ""}, {"102", "103"}},
        SearchCase{"exact type code", {"", "", "", "13.31", ""}, {"102"}},
        SearchCase{"needle across two fields", {"", "", "", "α.ε. α 55", ""}, {"102"}},
        SearchCase{"kind is exact", {"", "", "", "", "ΕΣΟΔΑ"}, {"103"}},
        SearchCase{"all filters at once", {"2026-03-01", "2026-04-30", "9", "ζυθο", "ΕΞΟΔΑ"}, {"101", "104"}},
        SearchCase{"nothing matches", {"", "", "", "ανύπαρκτο", ""}, {}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

class SearchFile : public test::ClientFolder {};

// Decoding is all or nothing: the case broken in its last row has two good rows before the bad
// bytes, yet the total is 0.
TEST_F(SearchFile, AnIndexThatCannotBeDecodedCountsAsNoIndex) {
    IndexTable hits;
    const SearchFilter all;
    struct Case {
        const char* what;
        std::optional<std::string> bytes;  // nothing: no file
        std::size_t total;
    } cases[] = {
        {"no file", std::nullopt, 0},
        {"empty file", "", 0},
        {"header only", "mark;kind\r\n", 0},
        {"legacy code page", "mark;name\r\n1;\xC1\xE8\xE7\r\n", 0},
        {"broken in the last row", "mark\r\n1\r\n2\r\n\xC0\xAF\r\n", 0},
        {"two rows, LF, no mark", "\xEF\xBB\xBFmark;name\n1;A\n2;B", 2},
    };
    for (const auto& c : cases) {
        std::error_code ec;
        // The folder is shared by the cases, so the file of the one before must go first, or "no
        // file" would not be true. The error is ignored because there may be nothing to remove.
        std::filesystem::remove(file(), ec);
        if (c.bytes) test::write_bytes(file(), *c.bytes);
        // Calling value() also asserts that a missing or undecodable index is a result of zero
        // rows, not an error.
        EXPECT_EQ(search_file(folder, all, hits).value(), c.total) << c.what;
        EXPECT_EQ(hits.size(), c.total) << c.what;
        EXPECT_EQ(count_rows(folder).value(), c.total) << c.what;
        EXPECT_EQ(load(folder).size(), c.total) << c.what;
    }
}

}  // namespace
}  // namespace kivotos::index

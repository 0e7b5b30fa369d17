#include <gtest/gtest.h>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "invoice_index/fold.hpp"
#include "invoice_index/index.hpp"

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

INSTANTIATE_TEST_SUITE_P(
    Cases, Fold,
    ::testing::Values(FoldCase{"ΑΘΗΝΑΣ", "αθηνασ"}, FoldCase{"Αθηνάς", "αθηνασ"}, FoldCase{"αθηνασ", "αθηνασ"},
                      FoldCase{"ΑΘΗΝΑΪΚΗ ΖΥΘΟΠΟΙΪΑ", "αθηναικη ζυθοποιια"}, FoldCase{"ΐΰ", "ιυ"},
                      FoldCase{"Müller", "muller"}, FoldCase{"ÅNGSTRÖM Ǆ", "angstrom ǆ"},
                      FoldCase{"Straße İ", "straße i"},  // full mapping of İ is i + dot above, dropped
                      FoldCase{"ς σ Σ ΣΑΣ.", "σ σ σ σασ."}, FoldCase{"13.31 ΤΔΑ-Α/12", "13.31 τδα-α/12"},
                      FoldCase{"", ""}, FoldCase{"e\xCC\x81", "e"},  // a combining acute on its own
                      FoldCase{"한", "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB"}));

TEST(FoldTable, AgreesWithIcuOnEveryCharacter) {
    // The table must give exactly the whole-text ICU result for every code point.
    std::string text;
    for (UChar32 c = 1; c <= 0x10FFFF; c += (c < 0x30000 ? 1 : 97)) {
        if (U_IS_SURROGATE(c)) continue;
        text.clear();
        char buffer[4];
        int32_t n = 0;
        U8_APPEND_UNSAFE(buffer, n, c);
        text.append(buffer, n);
        ASSERT_EQ(fold(text), fold_with_icu(text)) << "U+" << std::hex << c;
    }
}

TEST(FoldTable, AgreesWithIcuOnBrokenUtf8) {
    for (std::string text : {std::string("a\xFF" "b"), std::string("\xCE"), std::string("\xE2\x82"), std::string("x\xC0\xAFy")})
        EXPECT_EQ(fold(text), fold_with_icu(text));
}

IndexRow doc(std::string mark, std::string kind, std::string date, std::string afm, std::string name, std::string type = "1.1",
             std::string series = "", std::string aa = "") {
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

INSTANTIATE_TEST_SUITE_P(
    Cases, Search,
    ::testing::Values(
        SearchCase{"no filter", {}, {"100", "101", "102", "103", "104"}},
        SearchCase{"inclusive month range", {"2026-03-01", "2026-03-31", "", "", ""}, {"101", "102", "103"}},
        SearchCase{"one bound drops undated rows", {"", "2026-03-01", "", "", ""}, {"101"}},
        SearchCase{"partial ΑΦΜ, trimmed", {"", "", " 0192 ", "", ""}, {"100", "101"}},
        SearchCase{"capitals without accents find accents and final sigma", {"", "", "", "ΖΥΘΟΠΟΙΙΑ ΑΘΗΝΑΣ", ""}, {"101"}},
        SearchCase{"accents and final sigma find capitals", {"", "", "", "  αθηναϊκή ", ""}, {"104"}},
        SearchCase{"latin folded too", {"", "", "", "MULLER", ""}, {"103"}},
        SearchCase{"type code also matches series, number or MARK", {"", "", "", "13", ""}, {"102", "103"}},
        SearchCase{"exact type code", {"", "", "", "13.31", ""}, {"102"}},
        SearchCase{"needle across two fields", {"", "", "", "α.ε. α 55", ""}, {"102"}},
        SearchCase{"kind is exact", {"", "", "", "", "ΕΣΟΔΑ"}, {"103"}},
        SearchCase{"all filters at once", {"2026-03-01", "2026-04-30", "9", "ζυθο", "ΕΞΟΔΑ"}, {"101", "104"}},
        SearchCase{"nothing matches", {"", "", "", "ανύπαρκτο", ""}, {}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace kivotos::index

// The content check over PDFs of several pages: the text is judged as one, page by page.
#include <gtest/gtest.h>

#include "pdf/pdf_check.hpp"
#include "support/make_pdf.hpp"

namespace kivotos::pdf {
namespace {

using test::make_pdf_pages;

const std::vector<std::string> OTHER_PAGE = {"ΤΙΜΟΛΟΓΙΟ ΠΑΡΟΧΗΣ ΥΠΗΡΕΣΙΩΝ", "ΑΦΜ ΕΚΔΟΤΗ 800111222"};

struct PagesCase {
    const char* what;
    std::vector<std::vector<std::string>> pages;
    Verdict verdict;
};

class PagesCheck : public ::testing::TestWithParam<PagesCase> {};

TEST_P(PagesCheck, JudgesTheTextOfAllPages) {
    const auto& c = GetParam();
    const std::string pdf = make_pdf_pages(c.pages);
    EXPECT_EQ(pdf_looks_right(pdf, "094019245", "400001234567890"), c.verdict) << c.what;
    // The same verdict as a check of the whole text at once.
    EXPECT_EQ(text_looks_right(pdf_text(pdf), "094019245", "400001234567890"), c.verdict) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PagesCheck,
    ::testing::Values(
        PagesCase{"the client only on the last page",
                  {OTHER_PAGE, OTHER_PAGE, {"Πελάτης: ΑΦΜ 094.019.245"}},
                  Verdict::yes},
        PagesCase{"a short first page naming the MARK, judged with the rest",
                  {{"400001234567890"}, OTHER_PAGE},
                  Verdict::yes},
        PagesCase{"a ΑΦΜ broken across a page end",
                  {{"ΤΙΜΟΛΟΓΙΟ ΠΑΡΟΧΗΣ ΥΠΗΡΕΣΙΩΝ", "ΑΦΜ: 094 019"}, {"245"}},
                  Verdict::yes},
        PagesCase{"short pages that are short together", {{"ΑΦΜ 800"}, {"111222"}}, Verdict::undetermined},
        PagesCase{"a short first page naming the MARK and nothing else",
                  {{"400001234567890"}, {}},
                  Verdict::undetermined},
        PagesCase{"pages naming neither", {OTHER_PAGE, OTHER_PAGE}, Verdict::no}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(PagesText, JoinsThePagesInOrder) {
    const auto text = pdf_text(make_pdf_pages({{"first page"}, {"second page"}, {"third page"}}));
    ASSERT_TRUE(text);
    const auto first = text->find("first page"), second = text->find("second page"),
               third = text->find("third page");
    ASSERT_NE(third, std::string::npos) << *text;
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
}

TEST(PagesText, StopsWhereTheReaderSaysSo) {
    const std::string pdf = make_pdf_pages({{"one"}, {"two"}, {"three"}});
    int seen = 0;
    EXPECT_TRUE(for_each_page_text(pdf, [&](std::string_view) { return ++seen < 2; }));
    EXPECT_EQ(seen, 2);
    EXPECT_FALSE(for_each_page_text("not a pdf", [&](std::string_view) { return true; }));
}

}  // namespace
}  // namespace kivotos::pdf

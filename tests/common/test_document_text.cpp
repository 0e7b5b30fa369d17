// The rule shared by the viewer page check and the PDF content check.
#include <gtest/gtest.h>

#include "common/document_text.hpp"

namespace {

TEST(NamesMarkOrAfm, FindsEitherTrimmedValueAndNeverAnEmptyOne) {
    struct Case {
        const char* text;
        const char* afm;
        const char* mark;
        bool named;
    } cases[] = {
        {"ΑΦΜ 094000001 Τιμολόγιο", "094000001", "400001", true},
        {"MARK 400001", "094000001", "400001", true},
        {"MARK 400001", " 094000001 ", " 400001\t", true},  // the values are trimmed, the text is not
        {"ΑΦΜ 0940 00001", "094000001", "400001", false},   // digits apart are the PDF check's own step
        {"some other invoice", "094000001", "400001", false},
        {"any text", "", "", false},
        {"any text", "  ", "\t", false},  // blank values match nothing
        {"", "094000001", "400001", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kivotos::names_mark_or_afm(c.text, c.afm, c.mark), c.named) << c.text << " / " << c.afm;
}

}  // namespace

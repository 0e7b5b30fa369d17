#include <gtest/gtest.h>

#include "common/file_names.hpp"

namespace kivotos {
namespace {

struct NameCase {
    const char* input;
    const char* expected;
};

class SanitizeFolderName : public ::testing::TestWithParam<NameCase> {};

TEST_P(SanitizeFolderName, GivesAValidWindowsFolderName) {
    EXPECT_EQ(sanitize_folder_name(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SanitizeFolderName,
    ::testing::Values(NameCase{"CON", "_CON"}, NameCase{"con.txt", "_con.txt"}, NameCase{"COM10", "COM10"},
                      NameCase{"com1", "_com1"}, NameCase{"LPT9.log", "_LPT9.log"}, NameCase{"LPT0", "LPT0"},
                      NameCase{"ΑΒΓ Α.Ε.", "ΑΒΓ Α.Ε"}, NameCase{"a/b:c", "a_b_c"}, NameCase{"...", "_"},
                      NameCase{"   ", "_"}, NameCase{"", "_"},
                      NameCase{"a\\b*c?d\"e<f>g|h", "a_b_c_d_e_f_g_h"}, NameCase{"tab\there", "tab_here"},
                      NameCase{"  Πελάτης ΑΕ  ", "Πελάτης ΑΕ"}, NameCase{"name. . .", "name"},
                      NameCase{"..", "_"}, NameCase{"AUXILIARY", "AUXILIARY"}));

TEST(SafePdfFileName, KeepsNumericMarksExactly) {
    EXPECT_EQ(safe_pdf_file_name("400001234567"), "400001234567.pdf");
    EXPECT_EQ(safe_xml_file_name("400001234567"), "400001234567.xml");
}

TEST(SafePdfFileName, NeverLeavesItsFolder) {
    for (const char* mark : {"../../etc/passwd", "..", ".", "a/b", "C:\\x", ""}) {
        for (const std::string& name : {safe_pdf_file_name(mark), safe_xml_file_name(mark)}) {
            EXPECT_EQ(name.find('/'), std::string::npos) << mark;
            EXPECT_EQ(name.find('\\'), std::string::npos) << mark;
            EXPECT_NE(name, ".") << mark;
            EXPECT_NE(name, "..") << mark;
        }
        EXPECT_TRUE(safe_pdf_file_name(mark).ends_with(".pdf")) << mark;
        // The twin of the PDF's name: the same stem, beside it.
        const std::string pdf = safe_pdf_file_name(mark), xml = safe_xml_file_name(mark);
        EXPECT_EQ(xml, pdf.substr(0, pdf.size() - 4) + ".xml") << mark;
    }
    EXPECT_EQ(safe_pdf_file_name(""), "_.pdf");
    EXPECT_EQ(safe_pdf_file_name("CON"), "_CON.pdf");
    EXPECT_EQ(safe_xml_file_name("CON"), "_CON.xml");
}

TEST(SafeMonthFolderName, TakesTheMonthOfADateAsOneComponent) {
    EXPECT_EQ(safe_month_folder_name("2026-06-15"), "2026-06");
    EXPECT_EQ(safe_month_folder_name("2026-06"), "2026-06");
    EXPECT_EQ(safe_month_folder_name(".."), "_");
    EXPECT_EQ(safe_month_folder_name("../../x"), ".._.._x");
    EXPECT_EQ(safe_month_folder_name(""), "_");
}

}  // namespace
}  // namespace kivotos

#include <gtest/gtest.h>

#include "common/strings.hpp"
#include "net/fetch_test_support.hpp"
#include "net/response_kind.hpp"
#include "pdf/pdf_check.hpp"
#include "support/make_pdf.hpp"
#include "support/temp_dir.hpp"

namespace kivotos::pdf {
namespace {

using test::make_pdf_without_text;
using test::make_text_pdf;

TEST(PdfText, ReadsTheTextLayerBackIncludingGreek) {
    const auto text = pdf_text(make_text_pdf("ΤΙΜΟΛΟΓΙΟ ΠΩΛΗΣΗΣ (αθηνάς)\nΑΦΜ: 094 019 245"));
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("ΤΙΜΟΛΟΓΙΟ ΠΩΛΗΣΗΣ (αθηνάς)"), std::string::npos) << *text;
    EXPECT_NE(text->find("ΑΦΜ: 094 019 245"), std::string::npos) << *text;
}

TEST(PdfText, NoTextLayerGivesEmptyTextAndBrokenBytesGiveNothing) {
    const auto scan = pdf_text(make_pdf_without_text());
    ASSERT_TRUE(scan);
    EXPECT_EQ(std::string(trim_view(*scan)), "");
    EXPECT_FALSE(pdf_text(""));
    EXPECT_FALSE(pdf_text("<html><body>Not found</body></html>"));
    EXPECT_FALSE(pdf_text("%PDF-1.4\n garbage without objects"));
}

TEST(PdfText, PrintsNothingOnTheErrorOutput) {
    ::testing::internal::CaptureStderr();
    pdf_text("%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 9 0 R >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF");
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors, "");
}

struct CheckCase {
    const char* what;
    std::string pdf;
    const char* afm;
    const char* mark;
    Verdict verdict;
};

class ContentCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(ContentCheck, JudgesWhetherThePdfBelongsToTheClient) {
    const auto& c = GetParam();
    EXPECT_EQ(pdf_looks_right(c.pdf, c.afm, c.mark), c.verdict) << c.what;
}

const char* const FILLER = "ΤΙΜΟΛΟΓΙΟ ΠΑΡΟΧΗΣ ΥΠΗΡΕΣΙΩΝ - ΣΥΝΟΛΟ 124,00";

INSTANTIATE_TEST_SUITE_P(
    Cases, ContentCheck,
    ::testing::Values(
        CheckCase{"ΑΦΜ as written", make_text_pdf(std::string(FILLER) + "\nΑΦΜ 094019245"), "094019245", "",
                  Verdict::yes},
        CheckCase{"ΑΦΜ with blanks between groups",
                  make_text_pdf(std::string(FILLER) + "\nΑ.Φ.Μ.: 094 019 245"), "094019245", "",
                  Verdict::yes},
        CheckCase{"ΑΦΜ with dots between groups", make_text_pdf(std::string(FILLER) + "\nΑΦΜ 094.019.245"),
                  " 094019245 ", "", Verdict::yes},
        CheckCase{"MARK with blanks", make_text_pdf(std::string(FILLER) + "\nΜΑΡΚ 400 001 234 567 890"), "",
                  "400001234567890", Verdict::yes},
        CheckCase{"MARK as text", make_text_pdf(std::string(FILLER) + "\nMARK: 400001234567890"), "999999999",
                  "400001234567890", Verdict::yes},
        CheckCase{"names neither",
                  make_text_pdf(std::string(FILLER) + "\nΑΦΜ 800111222 MARK 400009999999999"), "094019245",
                  "400001234567890", Verdict::no},
        CheckCase{"nothing to compare with", make_text_pdf(FILLER), "", "", Verdict::no},
        CheckCase{"no text layer", make_pdf_without_text(), "094019245", "1", Verdict::undetermined},
        CheckCase{"text shorter than 20 characters", make_text_pdf("   ΑΦΜ 800111222   "), "094019245", "1",
                  Verdict::undetermined},
        CheckCase{"not a PDF", std::string("%PDF-1.7 broken"), "094019245", "1", Verdict::undetermined}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(ContentCheck, TwentyCharactersAreEnoughToJudge) {
    // 20 Greek letters: counted as characters, not bytes.
    EXPECT_EQ(text_looks_right(std::string("  ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥ \n"), "1", "2"), Verdict::no);
    EXPECT_EQ(text_looks_right(std::string("ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤ"), "1", "2"), Verdict::undetermined);
    EXPECT_EQ(text_looks_right(std::nullopt, "1", "2"), Verdict::undetermined);
}

class VerifiedSave : public ::testing::Test {
protected:
    test::TempDir dir{"verified-save"};
    std::filesystem::path target = dir / "2026-03" / "400001.pdf";
    void SetUp() override { std::filesystem::create_directories(target.parent_path()); }
};

TEST_F(VerifiedSave, RejectsAnotherTaxpayersPdfWithTheLabelledLine) {
    test::write_text_file(target, "earlier file");
    test::LogCatcher log;
    EXPECT_FALSE(verified_save(make_text_pdf(std::string(FILLER) + " ΑΦΜ 800111222"), target, "400001",
                               "094019245", "το ίδιο το link"));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(
        log.lines()[0],
        "    Mark 400001: το PDF από το ίδιο το link δεν αναφέρει ούτε το ΑΦΜ του πελάτη ούτε τον MARK - ΔΕΝ "
        "αποθηκεύτηκε (άλλου το παραστατικό;).");
    EXPECT_EQ(test::read_text_file(target), "earlier file");
}

TEST_F(VerifiedSave, WritesAcceptedAndUndeterminedPdfsThroughAWorkFile) {
    const std::string pdf = make_text_pdf(std::string(FILLER) + " ΑΦΜ 094019245");
    test::LogCatcher log;
    EXPECT_TRUE(verified_save(pdf, target, "400001", "094019245", "x"));
    EXPECT_EQ(test::read_text_file(target), pdf);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_TRUE(verified_save(make_pdf_without_text(), target, "400001", "094019245", "x"));
    EXPECT_EQ(test::read_text_file(target), make_pdf_without_text());
    const auto work = work_file_for(target);
    EXPECT_NE(work.extension(), ".pdf");
    EXPECT_EQ(work.parent_path(), target.parent_path());
    EXPECT_FALSE(std::filesystem::exists(work));
}

// The error names the month folder and carries the system's own cause, which the log
// shows (a generic "Input/output error" would send the accountant looking for a bad disk).
std::error_code write_failure(const std::string& pdf, const std::filesystem::path& target) {
    try {
        write_pdf_file(pdf, target);
    } catch (const std::filesystem::filesystem_error& e) {
        EXPECT_EQ(e.path1(), target.parent_path());
        return e.code();
    }
    ADD_FAILURE() << "no error for " << target;
    return {};
}

TEST_F(VerifiedSave, AFailedWriteReachesTheCallerWithItsCauseAndLeavesNoFile) {
    const auto missing = dir / "no-such-month" / "400001.pdf";
    EXPECT_THROW(verified_save(make_pdf_without_text(), missing, "400001", "", "x"),
                 std::filesystem::filesystem_error);
    EXPECT_EQ(write_failure(make_pdf_without_text(), missing), std::errc::no_such_file_or_directory);
    EXPECT_FALSE(std::filesystem::exists(missing));
    // The work file's place taken by a folder: the old target stays as it was.
    test::write_text_file(target, "earlier file");
    std::filesystem::create_directories(work_file_for(target) / "x");
    EXPECT_EQ(write_failure(make_pdf_without_text(), target), std::errc::is_a_directory);
    EXPECT_EQ(test::read_text_file(target), "earlier file");
    // The final rename fails (the target is a folder): its own cause, and no work file left.
    std::filesystem::remove_all(work_file_for(target));
    const auto folder_target = target.parent_path() / "400002.pdf";
    std::filesystem::create_directories(folder_target / "x");
    EXPECT_EQ(write_failure(make_pdf_without_text(), folder_target), std::errc::is_a_directory);
    EXPECT_FALSE(std::filesystem::exists(work_file_for(folder_target)));
}

TEST(PdfAnswer, HeaderMustStartTheBodyOrSitInItsFirstKilobyte) {
    EXPECT_TRUE(net::is_pdf_body("%PDF-1.4"));
    EXPECT_FALSE(net::is_pdf_body(" %PDF-1.4"));
    EXPECT_TRUE(net::has_pdf_header_near_start(std::string(1020, ' ') + "%PDF"));
    EXPECT_FALSE(net::has_pdf_header_near_start(std::string(1021, ' ') + "%PDF"));
    EXPECT_FALSE(net::has_pdf_header_near_start("<html>error</html>"));
}

}  // namespace
}  // namespace kivotos::pdf

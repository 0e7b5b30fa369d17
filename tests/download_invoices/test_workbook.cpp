// The pending workbook read back cell by cell, as a spreadsheet program sees it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include <xlsxwriter.h>

#include "download_invoices/pending_workbook.hpp"
#include "download_invoices/workbook_links.hpp"
#include "platform/platform.hpp"
#include "support/no_new_files.hpp"
#include "support/xlsx_reader.hpp"

namespace fs = std::filesystem;
using namespace kivotos::download;
using kivotos::test::read_xlsx;
using kivotos::test::XlsxSheet;

namespace {

// Gives each test a folder of its own and the path of a workbook inside it that does not exist
// yet. The tests write through the code under test and read the result back with read_sheet.
class WorkbookTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The random number keeps two runs on the same computer from sharing a folder, where one
        // teardown would delete the other's files.
        dir_ = fs::temp_directory_path() / ("kivotos-wb-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir_);
        // The u8 literal makes the path from UTF-8 on each platform; a plain narrow string would
        // be read in the active code page on Windows.
        path_ = dir_ / fs::path(u8"ΕΚΚΡΕΜΗ_ΠΑΡΑΣΤΑΤΙΚΑ.xlsx");
    }
    void TearDown() override {
        std::error_code ec;
        // A test may leave the workbook read-only, which can stop its removal on some systems, so
        // the rights are restored first. The error code takes the failure when the workbook is
        // already gone, and nothing is thrown out of the teardown.
        fs::permissions(path_, fs::perms::owner_all, ec);
        fs::remove_all(dir_, ec);
    }
    // Returns a copy, because the sheet belongs to the book, which ends with this call. The checks
    // are of the EXPECT kind since ASSERT cannot be used in a function that returns a value; after
    // a failure the caller gets an empty sheet.
    XlsxSheet read_sheet() {
        std::string err;
        auto book = read_xlsx(path_.string(), &err);
        EXPECT_TRUE(book) << err;
        if (!book) return {};
        EXPECT_EQ(book->sheets.size(), 1u);
        auto sheet = book->sheet("Εκκρεμή");
        EXPECT_NE(sheet, nullptr);
        return sheet ? *sheet : XlsxSheet{};
    }
    fs::path dir_, path_;
};

// The first link has an ampersand, which XML must escape, and the second a blank and quotation
// marks, which cannot stand as they are in a link target. Both must still be shown unchanged in
// their cells.
const std::string LINK1 = "https://e-invoicing.example.localhost/v/abc?token=x&y=1";
const std::string LINK2 = "https://mydata.aade.localhost/i/0001 2\"q\"";

TEST_F(WorkbookTest, HeadersRowsLinksAndWidthsReadBackCellByCell) {
    // The second row gives four values, so its reason is left empty by aggregate initialisation,
    // and its date is empty too.
    std::vector<PendingRow> rows = {
        {"400001234567890", "2026-06-03", LINK1, std::string(STATUS_FAILED), "το link απάντησε 404"},
        {"0012", "", LINK2, std::string(STATUS_WAITING)},
    };
    ASSERT_TRUE(write_pending_workbook(path_, rows).ok());
    // The workbook is built under this name beside the target and then moved into place, so a
    // successful save must leave nothing there.
    EXPECT_FALSE(fs::exists(path_.string() + ".tmp"));
    auto sheet = read_sheet();

    const std::vector<std::string> headers = {"MARK", "ΗΜ/ΝΙΑ ΕΚΔΟΣΗΣ", "LINK (κλικ για άνοιγμα)",
                                              "ΚΑΤΑΣΤΑΣΗ", "ΑΙΤΙΑ"};
    for (int c = 1; c <= 5; ++c) {
        auto cell = sheet.cell(kivotos::test::make_ref(1, c));
        ASSERT_NE(cell, nullptr);
        // Cell references count from 1 and the vector from 0, hence the subtraction.
        EXPECT_EQ(cell->value, headers[c - 1]);
        EXPECT_TRUE(cell->is_text());
        EXPECT_TRUE(cell->font.bold);
    }
    // Row 2: every value a text cell with the default style, the link also a hyperlink.
    EXPECT_EQ(sheet.text("A2"), "400001234567890");
    EXPECT_TRUE(sheet.cell("A2")->is_text());  // never turned into a number
    EXPECT_EQ(sheet.text("B2"), "2026-06-03");
    EXPECT_TRUE(sheet.cell("B2")->is_text());
    EXPECT_EQ(sheet.text("C2"), LINK1);
    EXPECT_TRUE(sheet.cell("C2")->is_text());
    EXPECT_EQ(sheet.text("D2"), STATUS_FAILED);
    EXPECT_EQ(sheet.text("E2"), "το link απάντησε 404");
    EXPECT_TRUE(sheet.cell("E2")->is_text());
    for (auto ref : {"A2", "B2", "D2", "E2"}) {
        EXPECT_FALSE(sheet.cell(ref)->font.bold) << ref;
        // The reader gives an empty text for a colour or underline that the cell does not set, so
        // these checks mean the default style.
        EXPECT_EQ(sheet.cell(ref)->font.color, "") << ref;
        EXPECT_EQ(sheet.cell(ref)->font.underline, "") << ref;
    }
    EXPECT_EQ(sheet.cell("C2")->font.color, "0563C1");
    EXPECT_EQ(sheet.cell("C2")->font.underline, "single");
    EXPECT_FALSE(sheet.cell("C2")->font.bold);
    ASSERT_TRUE(sheet.hyperlinks.count("C2"));
    EXPECT_EQ(sheet.hyperlinks.at("C2"), LINK1);

    // Row 3: a MARK with leading zeros stays text; an unknown date is an empty cell.
    EXPECT_EQ(sheet.text("A3"), "0012");
    EXPECT_TRUE(sheet.cell("A3")->is_text());
    EXPECT_EQ(sheet.text("B3"), "");
    EXPECT_EQ(sheet.text("C3"), LINK2);  // shown whole, even where the target is escaped
    // Only the presence of the link is checked: its target is escaped and so differs from the text
    // shown in the cell.
    EXPECT_TRUE(sheet.hyperlinks.count("C3"));
    EXPECT_EQ(sheet.text("D3"), STATUS_WAITING);
    EXPECT_EQ(sheet.text("E3"), "");
    // Together with the column count this shows that no stray cell was written outside the header
    // and the two rows.
    EXPECT_EQ(sheet.max_row(), 3);
    EXPECT_EQ(sheet.max_col(), 5);

    EXPECT_DOUBLE_EQ(sheet.width_chars(1), 20);
    EXPECT_DOUBLE_EQ(sheet.width_chars(2), 15);
    EXPECT_DOUBLE_EQ(sheet.width_chars(3), 80);
    EXPECT_DOUBLE_EQ(sheet.width_chars(4), 45);
    EXPECT_DOUBLE_EQ(sheet.width_chars(5), 40);
    EXPECT_EQ(sheet.autofilter, "");
    EXPECT_EQ(sheet.frozen_top_left, "");
}

// Links come from strangers. Only web links within the writer's own measure become
// hyperlinks; every other one is plain text, and the writer never prints a warning
// (quoting the link) on standard error, which the window shows in its log.
TEST_F(WorkbookTest, OnlyFittingWebLinksBecomeHyperlinksAndNothingReachesStandardError) {
    // The fixed start of the address is 20 characters long, so the padding brings the whole to
    // exactly the limit. The next line guards that sum, as a change to the address would otherwise
    // move the boundary unnoticed.
    const std::string at_limit = "https://x.localhost/" + std::string(MAX_HYPERLINK_LENGTH - 20, 'a');
    ASSERT_EQ(at_limit.size(), MAX_HYPERLINK_LENGTH);
    // Raw, this is 20 + 1000 + 900 = 1920 characters and under the limit. Escaped, each blank
    // becomes %20 and the length 3920, so a check of the raw length alone would let it through.
    const std::string spaced = "https://x.localhost/" + std::string(1000, ' ') + std::string(900, 'a');
    ASSERT_LT(spaced.size(), MAX_HYPERLINK_LENGTH);
    // Pairs a link with whether it may become a hyperlink. The last two begin as ordinary web
    // addresses but carry external: or internal: inside, and these must stay plain text as well.
    struct Case {
        std::string url;
        bool hyperlink;
    } cases[] = {
        {at_limit, true},
        {at_limit + "b", false},
        {spaced, false},  // 1,000 blanks count three characters each once escaped
        {"https://x.localhost/a b%zz#" + std::string(3000, 'f'), true},
        {"file:///C:/Windows/System32/calc.exe", false},
        {"\\\\host\\share\\x.exe", false},
        {"javascript:alert(1)", false},
        {"https://x.localhost/?next=external:\\\\host\\share\\x.xlsx", false},
        {"https://x.localhost/?to=internal:Sheet2!A1", false},
    };
    std::vector<PendingRow> rows;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        rows.push_back({std::to_string(10 + i), "2026-06-01", cases[i].url, "s"});
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(write_pending_workbook(path_, rows).ok());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    auto sheet = read_sheet();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // The header takes row 1, so case 0 is in C2.
        const std::string ref = "C" + std::to_string(i + 2);
        EXPECT_EQ(sheet.text(ref), cases[i].url) << ref;
        EXPECT_EQ(sheet.hyperlinks.count(ref) == 1, cases[i].hyperlink) << ref;
        if (!cases[i].hyperlink) {
            EXPECT_EQ(sheet.cell(ref)->font.color, "") << ref;
        }
    }
}

TEST_F(WorkbookTest, ReplacesTheOldWorkbook) {
    ASSERT_TRUE(write_pending_workbook(path_, {{"1", "2026-06-01", LINK1, "old"}}).ok());
    ASSERT_TRUE(write_pending_workbook(path_, {{"2", "2026-06-02", LINK1, "new"}}).ok());
    EXPECT_EQ(read_sheet().text("A2"), "2");
}

// The expected causes are made by the same function as the real ones, so the comparison does not
// depend on the platform's wording or language.
std::string system_text(std::errc code) {
    return kivotos::platform::system_error_text(std::make_error_code(code));
}

// A placing step that fails as the system would after the work file was written: its
// forcing to the disk or its rename.
PlaceFile failing_with(std::errc code) {
    // The returned step ignores both paths and touches no file, so the work file is still there
    // afterwards and the writer itself has to remove it. The code is captured by value because the
    // function outlives this call.
    return [code](const fs::path&, const fs::path&) { return std::make_error_code(code); };
}

// Every way the save can fail: the library's own write (a full disk, through a work
// file that is /dev/full) and its creation of the file, the forcing to the disk and the
// rename, a read-only workbook and a folder standing in the workbook's place. Each says
// the system's cause, leaves no work file, and leaves no out-of-date workbook that could
// be read as current unless it cannot be removed.
TEST_F(WorkbookTest, AFailedSaveSaysTheSystemsCauseAndLeavesNoStaleWorkbook) {
    // The arrange step prepares the failure on disk, and is null where the placing step alone
    // causes it. The last two members are the expected cause and what must have become of the old
    // workbook.
    struct Case {
        const char* what;
        std::function<void(const fs::path& work, const fs::path& target)> arrange;
        PlaceFile place;
        std::string cause;
        OldWorkbook old;
    };
    const Case cases[] = {
        {"the library's write: disk full",
         [](const fs::path& work, const fs::path&) { fs::create_symlink("/dev/full", work); },
         place_file_by_rename, system_text(std::errc::no_space_on_device), OldWorkbook::removed},
        {"the library cannot create the work file",
         [](const fs::path& work, const fs::path&) { fs::create_directory(work); }, place_file_by_rename,
         system_text(std::errc::is_a_directory), OldWorkbook::removed},
        {"forcing to the disk: input/output error", nullptr, failing_with(std::errc::io_error),
         system_text(std::errc::io_error), OldWorkbook::removed},
        {"the rename: another device", nullptr, failing_with(std::errc::cross_device_link),
         system_text(std::errc::cross_device_link), OldWorkbook::removed},
        {"the rename: permission refused", nullptr, failing_with(std::errc::permission_denied),
         system_text(std::errc::permission_denied), OldWorkbook::removed},
        {"a read-only workbook",
         [](const fs::path&, const fs::path& target) {
             // On POSIX a rename needs rights on the folder and not on the file it replaces, so it
             // would go through here. The refusal expected for a read-only workbook thus has to
             // come from a check of the workbook itself.
             fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         },
         place_file_by_rename, system_text(std::errc::permission_denied), OldWorkbook::kept},
        {"a folder in the workbook's place",
         [](const fs::path&, const fs::path& target) {
             fs::remove(target);
             // The inner folder makes the obstacle non-empty, so a plain remove cannot clear it
             // and the old state has to be reported as kept.
             fs::create_directories(target / "inside");
         },
         place_file_by_rename, system_text(std::errc::is_a_directory), OldWorkbook::kept},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        // The cases share one path, and an earlier one may have left a read-only file or a folder
        // there. Rights come first and then a recursive removal; the error code absorbs what does
        // not exist.
        fs::permissions(path_, fs::perms::owner_all, ec);
        fs::remove_all(path_, ec);
        fs::remove_all(path_.string() + ".tmp", ec);
        ASSERT_TRUE(write_pending_workbook(path_, {{"1", "2026-06-01", LINK1, "old"}}).ok());
        // Must come after the first save, which uses the same work file name and would itself fail
        // on the planted link or folder.
        if (c.arrange) c.arrange(fs::path(path_.string() + ".tmp"), path_);

        ::testing::internal::CaptureStderr();
        const WorkbookSave saved =
            write_pending_workbook(path_, {{"2", "2026-06-02", LINK1, "new"}}, c.place);
        ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(saved.ok());
        EXPECT_EQ(saved.cause, c.cause);
        EXPECT_FALSE(saved.held);  // nothing here is another program holding the file
        EXPECT_FALSE(saved.no_writer);
        EXPECT_EQ(saved.old, c.old);
        // symlink_status looks at the entry itself. A plain exists would follow a link to its
        // target and so could miss one left behind.
        EXPECT_FALSE(fs::exists(fs::symlink_status(path_.string() + ".tmp")));
        if (c.old == OldWorkbook::removed) {
            EXPECT_FALSE(fs::exists(path_));
        } else if (fs::is_regular_file(path_)) {
            // MARK 1 shows that the kept workbook is the old one, not partly replaced. The case
            // with a folder in its place has no workbook to read, so the condition above passes
            // over it.
            EXPECT_EQ(read_sheet().text("A2"), "1");
        }
    }
}

TEST_F(WorkbookTest, AFolderThatCannotBeWrittenIsAFailureWithItsCause) {
    // The parent folder does not exist, so there is no earlier workbook either, and the outcome is
    // none rather than removed or kept.
    auto missing = dir_ / "no-such-folder" / "x.xlsx";
    ::testing::internal::CaptureStderr();
    const WorkbookSave saved = write_pending_workbook(missing, {{"1", "", LINK1, "s"}});
    ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(saved.ok());
    EXPECT_EQ(saved.cause, system_text(std::errc::no_such_file_or_directory));
    EXPECT_EQ(saved.old, OldWorkbook::none);
    EXPECT_FALSE(fs::exists(missing));
}

TEST(WorkbookWarning, NamesTheFileTheCauseAndTheOldWorkbook) {
    const fs::path file = fs::path(u8"/γραφείο/2026-06/ΕΚΚΡΕΜΗ_ΠΑΡΑΣΤΑΤΙΚΑ.xlsx");
    // Filled in by hand, since the warning is made from the path and this record alone and no file
    // has to exist. Only the old-workbook state changes between the three checks, and with it the
    // ending of the sentence.
    WorkbookSave save;
    save.code = std::make_error_code(std::errc::no_space_on_device);
    save.cause = "No space left on device";
    const std::string start =
        "Προειδοποίηση: δεν γράφτηκε το /γραφείο/2026-06/ΕΚΚΡΕΜΗ_ΠΑΡΑΣΤΑΤΙΚΑ.xlsx (No space left on device)";
    save.old = OldWorkbook::removed;
    EXPECT_EQ(workbook_warning(file, save),
              start + " — το παλιό αρχείο διαγράφηκε, για να μη διαβαστεί ως τρέχον.");
    save.old = OldWorkbook::kept;
    EXPECT_EQ(workbook_warning(file, save), start + " — το αρχείο που έμεινε εκεί είναι παλιό.");
    save.old = OldWorkbook::none;
    EXPECT_EQ(workbook_warning(file, save), start + ".");
}

#ifndef _WIN32
// The writer streams its rows through a work file of its own; when that cannot be made
// the caller is told to fall back to the text list, and the old workbook, out of date,
// goes.
TEST_F(WorkbookTest, AWriterThatCannotMakeItsWorkFileFallsBackToTheTextList) {
    // The old workbook has to be written while files can still be opened, before the guard below
    // is in force.
    ASSERT_TRUE(write_pending_workbook(path_, {{"1", "2026-06-01", LINK1, "old"}}).ok());
    WorkbookSave result;
    ::testing::internal::CaptureStderr();
    {
        // Keeps new files from being opened until the end of the block. Capturing standard error
        // needs a file too, so the capture starts before the block and is read after it.
        kivotos::test::NoNewFiles no_files;
        result = write_pending_workbook(path_, {{"2", "2026-06-02", LINK1, "new"}});
    }
    ::testing::internal::GetCapturedStderr();
    // This flag separates a writer that could not work from an ordinary failed save, where the
    // tests above expect it to be false.
    EXPECT_TRUE(result.no_writer);
    EXPECT_EQ(result.cause, system_text(std::errc::too_many_files_open));
    EXPECT_EQ(result.old, OldWorkbook::removed);
    EXPECT_FALSE(fs::exists(path_));
    EXPECT_FALSE(fs::exists(path_.string() + ".tmp"));
}
#endif

TEST(PendingRows, SortByDateThenMarkAsTextEmptyDateFirst) {
    // The two rows of 2026-06-02 are given with 9 before 10. As text "10" sorts before "9", so
    // they must change places, which a numeric comparison would not do.
    std::vector<PendingRow> rows = {{"9", "2026-06-02", "", ""},
                                    {"10", "2026-06-02", "", ""},
                                    {"5", "", "", ""},
                                    {"1", "2026-06-10", "", ""}};
    sort_pending_rows(rows);
    std::vector<std::string> marks;
    for (auto& r : rows) marks.push_back(r.mark);
    EXPECT_EQ(marks, (std::vector<std::string>{"5", "10", "9", "1"}));
}

TEST_F(WorkbookTest, TextListFormIsTabSeparatedWithBomAndLineFeeds) {
    auto txt = dir_ / fs::path(u8"ΕΚΚΡΕΜΗ_ΠΑΡΑΣΤΑΤΙΚΑ.txt");
    ASSERT_TRUE(
        write_pending_text_list(txt, {{"11", "2026-06-01", "https://a.localhost/x", "σε αναμονή", "c"},
                                      {"12", "", "https://a.localhost/y", "f"}}));
    // Binary mode keeps the bytes as they are. In text mode Windows would turn CR LF into LF, and
    // the check for plain line feeds would prove nothing.
    std::ifstream in(txt, std::ios::binary);
    std::string got((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(got,
              "\xEF\xBB\xBFMARK\tΗΜ/ΝΙΑ\tLINK\tΚΑΤΑΣΤΑΣΗ\tΑΙΤΙΑ\n"
              "11\t2026-06-01\thttps://a.localhost/x\tσε αναμονή\tc\n"
              "12\t\thttps://a.localhost/y\tf\t\n");
}

}  // namespace

namespace {

// The reader itself, on the features the other workbooks of the system use.
TEST_F(WorkbookTest, ReaderSeesNumbersFormulasFormatsFilterAndFrozenPanes) {
    const std::string file = (dir_ / "features.xlsx").string();
    // Uses the library directly instead of the pending workbook's writer, to produce features
    // which that workbook does not have.
    lxw_workbook* wb = workbook_new(file.c_str());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Έλεγχος");
    workbook_add_worksheet(wb, "Δεύτερο");
    lxw_format* money = workbook_add_format(wb);
    format_set_num_format(money, "#,##0.00");
    lxw_format* red = workbook_add_format(wb);
    format_set_bold(red);
    format_set_font_color(red, 0xC00000);
    format_set_underline(red, LXW_UNDERLINE_DOUBLE);
    worksheet_write_string(ws, 0, 0, "Ποσό", red);
    worksheet_write_number(ws, 1, 0, 1234.5, money);
    worksheet_write_number(ws, 2, 0, 10, nullptr);
    // The library counts rows and columns from 0, so row 3, column 0 is A4. In the same way the
    // link below lands in A5, the filter over rows 0 to 3 and columns 0 to 1 reads back as A1:B4,
    // and columns 1 to 3 are B to D.
    worksheet_write_formula(ws, 3, 0, "=SUM(A2:A3)", money);
    worksheet_write_url(ws, 4, 0, "internal:'Δεύτερο'!A1", nullptr);
    worksheet_autofilter(ws, 0, 0, 3, 1);
    worksheet_freeze_panes(ws, 1, 0);
    worksheet_set_column(ws, 1, 3, 12.5, nullptr);
    // Closing is what writes the file and frees the workbook with its sheets and formats, so none
    // of those pointers may be used after it.
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);

    auto book = read_xlsx(file);
    ASSERT_TRUE(book);
    ASSERT_EQ(book->sheets.size(), 2u);
    EXPECT_EQ(book->sheets[1].name, "Δεύτερο");
    const auto& s = *book->sheet("Έλεγχος");
    EXPECT_TRUE(s.cell("A1")->font.bold);
    EXPECT_EQ(s.cell("A1")->font.color, "C00000");
    EXPECT_EQ(s.cell("A1")->font.underline, "double");
    EXPECT_TRUE(s.cell("A2")->is_number());
    EXPECT_EQ(std::stod(s.text("A2")), 1234.5);
    EXPECT_EQ(s.cell("A2")->num_format, "#,##0.00");
    EXPECT_EQ(s.cell("A3")->num_format, "General");
    // The reader returns the formula without the equals sign it was written with.
    EXPECT_EQ(s.cell("A4")->formula, "SUM(A2:A3)");
    EXPECT_EQ(s.hyperlinks.at("A5"), "#'Δεύτερο'!A1");
    EXPECT_EQ(s.autofilter, "A1:B4");
    EXPECT_EQ(s.frozen_top_left, "A2");
    EXPECT_EQ(s.frozen_rows, 1);
    EXPECT_EQ(s.frozen_cols, 0);
    // A fractional width comes back rounded to whole pixels, as a spreadsheet shows it.
    for (int c = 2; c <= 4; ++c) EXPECT_NEAR(s.width_chars(c), 12.5, 0.1) << c;
    // Column A was given no width, and the reader reports that as 0.
    EXPECT_EQ(s.width_chars(1), 0);
    // The pair is row first, then column: AB is 1 * 26 + 2 = 28.
    EXPECT_EQ(kivotos::test::split_ref("AB12"), (std::pair<int, int>{12, 28}));
    EXPECT_EQ(kivotos::test::make_ref(12, 28), "AB12");

    std::string error;
    EXPECT_FALSE(read_xlsx((dir_ / "missing.xlsx").string(), &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace

// The search export is written like every other workbook: a failed write leaves no
// truncated file under the final name, and no earlier export there to pass for it.
#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include "app/search_logic.hpp"
#include "invoice_index/index.hpp"
#include "support/no_new_files.hpp"
#include "support/temp_dir.hpp"
#include "support/xlsx_reader.hpp"

namespace kivotos::app {
namespace {
namespace fs = std::filesystem;

// 300 rows to export over an earlier export of the same name.
class SearchExport : public ::testing::Test {
protected:
    kivotos::test::TempDir dir{"export"};
    std::vector<index::IndexRow> rows = std::vector<index::IndexRow>(300);
    fs::path file = dir / "ΑΝΑΖΗΤΗΣΗ_Α_2026-08-05_1432.xlsx";

    void SetUp() override {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            rows[i].mark = std::to_string(400000000000000 + i);
            rows[i].name = "ΠΡΟΜΗΘΕΥΤΗΣ " + std::to_string(i);
            rows[i].url = "https://x.localhost/" + std::to_string(i);
        }
        kivotos::test::write_text_file(file, "earlier export");
    }
};

TEST_F(SearchExport, AWriteThatFailsHalfWayLeavesNothingToReadAsThisExport) {
    // Files may grow to 4 KB only: the workbook's writing fails part of the way.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto* previous = signal(SIGXFSZ, SIG_IGN);
    rlimit small{4096, old.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    ::testing::internal::CaptureStderr();
    const auto written = write_search_export(file, rows, dir.path());
    ::testing::internal::GetCapturedStderr();
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, previous);

    EXPECT_FALSE(written.ok());
    const std::string cause = std::make_error_code(std::errc::file_too_large).message();
    EXPECT_EQ(written.cause, cause);
    // The earlier export of the same name would pass for this one: it goes.
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(fs::path(file) += ".tmp"));
    EXPECT_EQ(export_failure_message(file, written),
              "Δεν αποθηκεύτηκε η εξαγωγή ΑΝΑΖΗΤΗΣΗ_Α_2026-08-05_1432.xlsx (" + cause +
                  "). Το παλιό αρχείο με το ίδιο όνομα διαγράφηκε, για να μη διαβαστεί ως αυτή η εξαγωγή.");
}

// The workbook writer streams its rows through a work file of its own; when that cannot
// be made the export fails with the system's cause instead of writing through nothing.
TEST_F(SearchExport, AWriterThatCannotMakeItsWorkFileFailsCleanly) {
    download::WorkbookSave written;
    ::testing::internal::CaptureStderr();
    {
        kivotos::test::NoNewFiles no_files;
        written = write_search_export(file, rows, dir.path());
    }
    ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(written.ok());
    EXPECT_EQ(written.cause, std::make_error_code(std::errc::too_many_files_open).message());
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(fs::path(file) += ".tmp"));
}

TEST(SearchExportMessage, OpenInExcelOnlyWhenAnotherProgramHoldsTheFile) {
    download::WorkbookSave held;
    held.code = std::make_error_code(std::errc::permission_denied);
    held.cause = "Access is denied";
    held.held = true;
    held.old = download::OldWorkbook::kept;
    EXPECT_EQ(export_failure_message("/x/ΑΝΑΖΗΤΗΣΗ.xlsx", held),
              "Δεν αποθηκεύτηκε η εξαγωγή (Access is denied). Κλείσε το αρχείο αν είναι ανοιχτό.");
    held.held = false;
    EXPECT_EQ(export_failure_message("/x/ΑΝΑΖΗΤΗΣΗ.xlsx", held),
              "Δεν αποθηκεύτηκε η εξαγωγή ΑΝΑΖΗΤΗΣΗ.xlsx (Access is denied). Το αρχείο με το ίδιο όνομα που "
              "έμεινε είναι παλιό.");
}

// A supplier's texts that a spreadsheet would run are text cells in the export, never
// formulas; the amounts stay numbers.
TEST_F(SearchExport, SupplierTextThatLooksLikeAFormulaIsAText) {
    std::vector<index::IndexRow> hostile(1);
    hostile[0].mark = "400000000000001";
    hostile[0].date = "2026-08-05";
    hostile[0].afm = "+30";
    hostile[0].name = "=cmd|' /C calc'!A0";
    hostile[0].type = "@SUM(1+1)";
    hostile[0].series = "-2+3";
    hostile[0].aa = "=HYPERLINK(\"http://evil.example/\",\"Πατήστε\")";
    hostile[0].net = "-12.50";
    hostile[0].url = "=1+1";
    ASSERT_TRUE(write_search_export(file, hostile, dir.path()).ok());
    const auto book = kivotos::test::read_xlsx(file.string());
    ASSERT_TRUE(book);
    const auto& sheet = book->sheets.at(0);
    for (const auto& [ref, text] : std::vector<std::pair<std::string, std::string>>{{"B2", hostile[0].afm},
                                                                                    {"C2", hostile[0].name},
                                                                                    {"D2", hostile[0].type},
                                                                                    {"F2", hostile[0].series},
                                                                                    {"G2", hostile[0].aa},
                                                                                    {"M2", hostile[0].url}}) {
        SCOPED_TRACE(ref);
        const auto* cell = sheet.cell(ref);
        ASSERT_NE(cell, nullptr);
        EXPECT_TRUE(cell->is_text());
        EXPECT_EQ(cell->formula, "");
        EXPECT_EQ(cell->value, text);
    }
    ASSERT_NE(sheet.cell("H2"), nullptr);
    EXPECT_TRUE(sheet.cell("H2")->is_number());
    EXPECT_EQ(sheet.cell("H2")->value, "-12.5");
}

}  // namespace
}  // namespace kivotos::app

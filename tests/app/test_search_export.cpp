// The search export is written like every other workbook: a failed write leaves no
// truncated file under the final name (and an earlier export there stays whole).
#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include "app/search_logic.hpp"
#include "invoice_index/index.hpp"
#include "support/no_new_files.hpp"
#include "support/temp_dir.hpp"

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

TEST_F(SearchExport, AWriteThatFailsHalfWayLeavesTheFinalNameAlone) {
    // Files may grow to 4 KB only: the workbook's writing fails part of the way.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto* previous = signal(SIGXFSZ, SIG_IGN);
    rlimit small{4096, old.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto written = write_search_export(file, rows, dir.path());
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, previous);

    EXPECT_FALSE(written);
    EXPECT_EQ(kivotos::test::read_text_file(file), "earlier export");
    EXPECT_FALSE(fs::exists(fs::path(file) += ".tmp"));
}

// The workbook writer streams its rows through a work file of its own; when that cannot
// be made the export fails with an error instead of writing through nothing.
TEST_F(SearchExport, AWriterThatCannotMakeItsWorkFileFailsCleanly) {
    Result<void> written;
    {
        kivotos::test::NoNewFiles no_files;
        written = write_search_export(file, rows, dir.path());
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(kivotos::test::read_text_file(file), "earlier export");
    EXPECT_FALSE(fs::exists(fs::path(file) += ".tmp"));
}

}  // namespace
}  // namespace kivotos::app

// The month folders of a client folder: which MARKs are saved, and where a date files.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "common/dates.hpp"
#include "office/month_folders.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;
using namespace kivotos::office;
using kivotos::test::TempDir;

namespace {

const std::string NAME = "Αλφα Βήτα Ο.Ε.";
const std::string FOLDER = "Αλφα Βήτα Ο.Ε";  // sanitised: trailing dot dropped

class MonthFolders : public ::testing::Test {
protected:
    fs::path client_dir() const { return dir.path() / fs::path(std::u8string(FOLDER.begin(), FOLDER.end())); }
    fs::path month(const std::string& m) const { return client_dir() / m; }
    void touch(const fs::path& p) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << "x";
    }
    TempDir dir{"month-folders"};
};

}  // namespace

TEST_F(MonthFolders, SavedMarksAndTheFolderOfADate) {
    EXPECT_TRUE(existing_marks(dir.path(), NAME).empty());
    touch(month("2026-07") / "11.pdf");
    touch(month("2026-08") / "12.PDF");
    touch(month("2026-08") / "13.pdf.part");
    touch(client_dir() / "14.pdf");               // not in a subfolder
    touch(month("2026-08") / "deep" / "15.pdf");  // two levels down
    // "12.PDF" is the saved document 12 only where names ignore case: on Linux it could
    // sit beside a "12.pdf" and is not one.
    EXPECT_EQ(existing_marks(dir.path(), NAME), (std::set<std::string>{"11"}));
    touch(month("2026-08") / "12.pdf");
    EXPECT_EQ(existing_marks(dir.path(), NAME), (std::set<std::string>{"11", "12"}));

    EXPECT_EQ(month_of("2026-07-31"), "2026-07");
    EXPECT_EQ(month_of("2026-07"), "2026-07");
    EXPECT_EQ(month_of(""), kivotos::today_iso().substr(0, 7));
    EXPECT_EQ(month_of("2026-7"), kivotos::today_iso().substr(0, 7));
    EXPECT_EQ(doc_folder_for(dir.path(), NAME, "2026-07-31"), month("2026-07"));
    EXPECT_TRUE(fs::is_directory(month("2026-07")));
    // An issue date never leads the folder out of the client folder.
    auto odd = doc_folder_for(dir.path(), NAME, "../../x");
    EXPECT_EQ(odd.parent_path(), client_dir());
}

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "platform/platform.hpp"
#include "../platform/pipe_text.hpp"
#include "platform/synced_file.hpp"
#include "win32_helpers.hpp"

namespace kivotos::platform {
namespace {

using namespace test_win32;

using test_pipes::read_all;

TEST(ListFolder, NamesMatchIgnoringCaseAndTimesComeFromTheListing) {
    TempFolder dir;
    const auto root = dir.path();
    std::filesystem::create_directories(to_path(from_path(root) + "\\2025-01"));
    std::ofstream(to_path(from_path(root) + "\\Τιμολόγιο.pdf")) << "%PDF";
    std::ofstream(root / "upper.PDF") << "%PDF";
    std::ofstream(root / "notes.txt") << "x";
    const auto listed = list_folder(root, ".pdf");
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 4u);
    for (const auto& e : *listed) {
        SCOPED_TRACE(e.name);
        const bool pdf = e.name == "Τιμολόγιο.pdf" || e.name == "upper.PDF";
        EXPECT_EQ(e.has_suffix, pdf);
        EXPECT_EQ(e.written.has_value(), pdf);
        EXPECT_EQ(e.is_directory, e.name == "2025-01");
        if (pdf) {
            const auto delta = *e.written - std::filesystem::last_write_time(to_path(from_path(root) + "\\" + e.name));
            EXPECT_LT(std::chrono::abs(delta), std::chrono::seconds(1));
        }
    }
    EXPECT_FALSE(list_folder(root / "missing", ".pdf"));
    EXPECT_TRUE(name_has_suffix("upper.PDF", ".pdf"));
    EXPECT_FALSE(name_has_suffix("upper.PDX", ".pdf"));
}

TEST(FolderWriteTime, AGreekFolderOwnTimeMovesWithItsEntries) {
    TempFolder dir;
    const auto month = to_path(from_path(dir.path()) + "\\Σαρώσεις");
    std::filesystem::create_directories(month);
    const auto before = folder_write_time(month);
    ASSERT_TRUE(before);
    EXPECT_LT(std::chrono::abs(*before - std::filesystem::file_time_type::clock::now()), std::chrono::minutes(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ofstream(month / "1.pdf") << "%PDF";
    const auto after = folder_write_time(month);
    ASSERT_TRUE(after);
    EXPECT_GT(*after, *before);
    EXPECT_FALSE(folder_write_time(month / "1.pdf"));
    EXPECT_FALSE(folder_write_time(dir.path() / "missing"));
}

TEST(SyncedFileWriter, WritesPiecesUnderAGreekNameAndReportsFailures) {
    TempFolder dir;
    const auto path = to_path(from_path(dir.path()) + "\\ΕΥΡΕΤΗΡΙΟ.csv.tmp");
    std::string expected;
    {
        SyncedFileWriter out(path);
        ASSERT_TRUE(out.ok()) << out.error();
        for (int i = 0; i < 3; ++i) {
            const std::string piece = std::string(300000, 'x') + std::to_string(i) + "\r\nγραμμή\r\n";
            ASSERT_TRUE(out.write(piece));
            expected += piece;
        }
        ASSERT_TRUE(out.finish()) << out.error();
    }
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, expected);
    in.close();
    SyncedFileWriter failed(dir.path() / "missing" / "x");
    EXPECT_FALSE(failed.ok());
    EXPECT_FALSE(failed.error().empty());
    EXPECT_FALSE(failed.write("x"));
}

TEST(SyncedWrite, WritesWholeAndCreatesExclusivelyUnderGreekNames) {
    TempFolder dir;
    auto path = to_path(from_path(dir.path()) + "\\ΕΥΡΕΤΗΡΙΟ.csv.lock");
    auto first = write_file_synced(path, "1234\nένα", true);
    EXPECT_EQ(first.outcome, WriteOutcome::written) << first.error;
    EXPECT_EQ(write_file_synced(path, "5678", true).outcome, WriteOutcome::already_exists);
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "1234\nένα");
    in.close();
    EXPECT_EQ(write_file_synced(path, "replaced", false).outcome, WriteOutcome::written);
    auto failed = write_file_synced(dir.path() / L"missing folder" / L"x", "x", false);
    EXPECT_EQ(failed.outcome, WriteOutcome::failed);
    EXPECT_FALSE(failed.error.empty());
    EXPECT_EQ(failed.code.value(), static_cast<int>(ERROR_PATH_NOT_FOUND));
}

// Greek arguments reach a worker as UTF-8, through the wide command line.
TEST(Arguments, GreekArgumentsArriveAsUtf8) {
    auto child = spawn_with_pipes({from_path(self_path()), "--child", "args", "--client", "Πελάτης Α.Ε.",
                                   "C:\\Φάκελος με κενά\\clients.csv"});
    ASSERT_TRUE(child);
    pipe_close(child->to_child);
    EXPECT_EQ(read_all(child->from_child),
              "--child|args|--client|Πελάτης Α.Ε.|C:\\Φάκελος με κενά\\clients.csv|");
    pipe_close(child->from_child);
    EXPECT_EQ(wait_child(child->pid, std::chrono::seconds(20)), 0);
}

TEST(Privileges, NeverRoot) {
    EXPECT_FALSE(running_as_root());
}

}  // namespace
}  // namespace kivotos::platform

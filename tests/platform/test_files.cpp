#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <optional>

#include "platform/file_reader.hpp"
#include "platform/helpers.hpp"
#include "platform/platform.hpp"
#include "platform/synced_file.hpp"
#include "support/failing_read.hpp"

namespace kivotos::platform {
namespace {

using namespace test_platform;
namespace fs = std::filesystem;

TEST(SyncedWrite, WritesWholeAndCreatesExclusively) {
    TempFolder dir;
    auto path = to_path(from_path(dir.path()) + "/ΕΥΡΕΤΗΡΙΟ.csv.lock");
    auto first = write_file_synced(path, "1234\nένα", true);
    EXPECT_EQ(first.outcome, WriteOutcome::written) << first.error;
    EXPECT_EQ(write_file_synced(path, "5678", true).outcome, WriteOutcome::already_exists);
    EXPECT_EQ(read_file(path), "1234\nένα");
    EXPECT_EQ(write_file_synced(path, "new", false).outcome, WriteOutcome::written);
    EXPECT_EQ(read_file(path), "new");
    auto failed = write_file_synced(dir.path() / "missing" / "x", "x", false);
    EXPECT_EQ(failed.outcome, WriteOutcome::failed);
    EXPECT_FALSE(failed.error.empty());
    EXPECT_EQ(failed.code, std::errc::no_such_file_or_directory);
}

TEST(SyncedWrite, AppendsToTheEndOfAnExistingFileOnly) {
    TempFolder dir;
    auto path = to_path(from_path(dir.path()) + "/state.json.journal");
    ASSERT_EQ(write_file_synced(path, "πρώτη\n", false).outcome, WriteOutcome::written);
    FileReader reader(path);  // a reader holding it open meanwhile
    for (const char* line : {"δεύτερη\n", "", "τρίτη"}) {
        auto appended = append_file_synced(path, line);
        EXPECT_EQ(appended.outcome, WriteOutcome::written) << appended.error;
    }
    EXPECT_EQ(read_file(path), "πρώτη\nδεύτερη\nτρίτη");
    auto missing = append_file_synced(dir.path() / "missing.journal", "x");
    EXPECT_EQ(missing.outcome, WriteOutcome::failed);
    EXPECT_EQ(missing.code, std::errc::no_such_file_or_directory);
    EXPECT_FALSE(fs::exists(dir.path() / "missing.journal"));
}

TEST(ListFolder, TypesNamesAndTimesOfSuffixedFilesOnly) {
    TempFolder dir;
    const fs::path root = dir.path();
    fs::create_directories(to_path(from_path(root) + "/2025-01"));
    std::ofstream(to_path(from_path(root) + "/Τιμολόγιο.pdf")) << "%PDF";
    std::ofstream(root / "upper.PDF") << "%PDF";
    std::ofstream(root / "notes.txt") << "x";
    fs::create_directory_symlink(to_path(from_path(root) + "/2025-01"), root / "linked.pdf");
    fs::create_symlink(root / "gone", root / "dead.pdf");
    const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(48);
    fs::last_write_time(root / "notes.txt", old_time);

    const auto listed = list_folder(root, ".pdf");
    ASSERT_TRUE(listed);
    std::map<std::string, FolderEntry> by_name;
    for (const auto& e : *listed) by_name[e.name] = e;
    ASSERT_EQ(by_name.size(), 6u);

    struct Expect {
        const char* name;
        bool dir, suffix, timed;
    } const cases[] = {
        {"2025-01", true, false, false},
        {"Τιμολόγιο.pdf", false, true, true},
        {"upper.PDF", false, false, false},  // names match as the file system does: by case here
        {"notes.txt", false, false, false},
        {"linked.pdf", true, true, false},  // a link to a folder is a folder
        {"dead.pdf", false, true, false},   // a time that cannot be read stays unknown
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto& e = by_name.at(c.name);
        EXPECT_EQ(e.is_directory, c.dir);
        EXPECT_EQ(e.has_suffix, c.suffix);
        EXPECT_EQ(e.written.has_value(), c.timed);
    }
    EXPECT_EQ(*by_name.at("Τιμολόγιο.pdf").written,
              fs::last_write_time(to_path(from_path(root) + "/Τιμολόγιο.pdf")));
    EXPECT_TRUE(name_has_suffix("Τιμολόγιο.pdf", ".pdf"));
    EXPECT_FALSE(name_has_suffix("upper.PDF", ".pdf"));

    const auto untimed = list_folder(root, "");
    ASSERT_TRUE(untimed);
    EXPECT_TRUE(std::none_of(untimed->begin(), untimed->end(),
                             [](const auto& e) { return e.has_suffix || e.written; }));
    EXPECT_FALSE(list_folder(root / "missing", ".pdf"));
    EXPECT_FALSE(list_folder(root / "notes.txt", ".pdf"));
}

TEST(RemoveTree, RemovesATreeAndALinkButNeverWhatTheLinkPointsTo) {
    TempFolder dir;
    namespace fs = std::filesystem;
    const fs::path root = to_path(from_path(dir.path()) + "/Πελάτης");
    const fs::path outside = dir.path() / "outside";
    fs::create_directories(to_path(from_path(root) + "/2025-01/άδειος"));
    fs::create_directories(outside);
    std::ofstream(to_path(from_path(root) + "/2025-01/Τιμολόγιο.pdf")) << "%PDF";
    std::ofstream(outside / "kept.txt") << "x";
    fs::create_directory_symlink(outside, root / "link");
    EXPECT_TRUE(remove_tree(root));
    EXPECT_FALSE(fs::exists(fs::symlink_status(root)));
    EXPECT_TRUE(fs::exists(outside / "kept.txt"));
    EXPECT_TRUE(remove_tree(root));  // nothing left is success
    std::ofstream(dir.path() / "single.txt") << "x";
    EXPECT_TRUE(remove_tree(dir.path() / "single.txt"));
    EXPECT_FALSE(fs::exists(dir.path() / "single.txt"));
}

TEST(FolderWriteTime, ChangesWithEntriesNotWithContent) {
    TempFolder dir;
    namespace fs = std::filesystem;
    const fs::path month = to_path(from_path(dir.path()) + "/2025-01");
    fs::create_directories(month);
    const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(48);
    fs::last_write_time(month, old_time);
    ASSERT_EQ(folder_write_time(month), old_time);
    std::ofstream(month / "1.pdf") << "%PDF";
    const auto after_add = folder_write_time(month);
    ASSERT_TRUE(after_add);
    EXPECT_GT(*after_add, old_time);
    fs::last_write_time(month, old_time);
    std::ofstream(month / "1.pdf", std::ios::app) << "more";  // content only: the folder keeps its time
    EXPECT_EQ(folder_write_time(month), old_time);
    fs::rename(month / "1.pdf", month / "2.pdf");
    EXPECT_NE(folder_write_time(month), old_time);
    EXPECT_FALSE(folder_write_time(month / "2.pdf"));  // a file is not a folder
    EXPECT_FALSE(folder_write_time(dir.path() / "missing"));
}

TEST(SyncedFileWriter, WritesPiecesBeyondTheWriteBehindStepAndReportsFailures) {
    TempFolder dir;
    const auto path = to_path(from_path(dir.path()) + "/ΕΥΡΕΤΗΡΙΟ.csv.tmp");
    std::string expected;
    {
        SyncedFileWriter out(path);
        ASSERT_TRUE(out.ok()) << out.error();
        const std::string piece(1 << 20, 'x');
        for (int i = 0; i < 6; ++i) {  // past the 4 MB step where writing to disk starts early
            const std::string tagged = piece + std::to_string(i) + "\r\nγραμμή\r\n";
            ASSERT_TRUE(out.write(tagged));
            expected += tagged;
        }
        ASSERT_TRUE(out.finish()) << out.error();
    }
    EXPECT_EQ(read_file(path), expected);

    SyncedFileWriter replaced(path);  // an existing file is truncated
    ASSERT_TRUE(replaced.write("new") && replaced.finish());
    EXPECT_EQ(read_file(path), "new");

    SyncedFileWriter failed(dir.path() / "missing" / "x");
    EXPECT_FALSE(failed.ok());
    EXPECT_FALSE(failed.error().empty());
    EXPECT_FALSE(failed.write("x"));
    EXPECT_FALSE(failed.finish());
}

// Whole or not at all: a failure of the open or of any read is a failure with the
// system's code, never the bytes read so far.
TEST(ReadWholeFile, GivesTheWholeFileOrTheSystemsCause) {
    TempFolder dir;
    std::string big;
    for (int i = 0; big.size() < (3u << 17); ++i)
        big += "γραμμή " + std::to_string(i) + "\r\n";  // several pieces
    const auto greek = to_path(from_path(dir.path()) + "/ΕΥΡΕΤΗΡΙΟ.csv");
    write_file_synced(greek, big, false);
    write_file_synced(dir.path() / "empty", "", false);
    fs::create_directory(dir.path() / "folder");
    kivotos::test::make_failing_read_file(dir.path() / "clients.csv");
    struct Case {
        const char* what;
        fs::path path;
        std::optional<std::string> bytes;  // nothing: a failure with `code`
        std::errc code;
    } cases[] = {
        {"several pieces, Greek name", greek, big, {}},
        {"empty", dir.path() / "empty", "", {}},
        {"missing", dir.path() / "missing", std::nullopt, std::errc::no_such_file_or_directory},
        {"a folder", dir.path() / "folder", std::nullopt, std::errc::is_a_directory},
        {"opens, then the read fails", dir.path() / "clients.csv", std::nullopt, std::errc::io_error},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const FileRead read = read_whole_file(c.path);
        EXPECT_EQ(read.ok, c.bytes.has_value());
        if (c.bytes) {
            EXPECT_EQ(read.bytes, *c.bytes);
            EXPECT_FALSE(read.code);
            continue;
        }
        EXPECT_EQ(read.code, c.code);
        EXPECT_EQ(read.error, std::make_error_code(c.code).message());
        EXPECT_TRUE(read.bytes.empty());
    }
}

// Piece by piece: the failure is told from the end of the file, and it stays.
TEST(FileReader, TellsAFailedReadFromTheEnd) {
    TempFolder dir;
    write_file_synced(dir.path() / "short", "abc", false);
    char buffer[16];
    FileReader whole(dir.path() / "short");
    ASSERT_TRUE(whole.ok()) << whole.error();
    EXPECT_EQ(whole.read(buffer, sizeof buffer), 3);
    EXPECT_EQ(whole.read(buffer, sizeof buffer), 0);
    EXPECT_TRUE(whole.ok());

    FileReader failing(kivotos::test::make_failing_read_file(dir.path() / "state.json"));
    EXPECT_TRUE(failing.ok());  // it opens
    EXPECT_EQ(failing.read(buffer, sizeof buffer), -1);
    EXPECT_EQ(failing.code(), std::errc::io_error);
    EXPECT_EQ(failing.read(buffer, sizeof buffer), -1);

    FileReader missing(dir.path() / "missing");
    EXPECT_EQ(missing.code(), std::errc::no_such_file_or_directory);
    EXPECT_EQ(missing.read(buffer, sizeof buffer), -1);
}

TEST(Arguments, TakenAsTheyAreAfterTheProgram) {
    std::string a0 = "kivotos", a1 = "--client", a2 = "Πελάτης Α.Ε.", a3 = "";
    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
    EXPECT_EQ(utf8_arguments(4, argv), (std::vector<std::string>{"--client", "Πελάτης Α.Ε.", ""}));
    EXPECT_TRUE(utf8_arguments(1, argv).empty());
}

TEST(Privileges, RootMeansUserIdZero) {
    EXPECT_EQ(running_as_root(), geteuid() == 0);
}

}  // namespace
}  // namespace kivotos::platform

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <thread>

#include "../platform/pipe_text.hpp"
#include "platform/file_reader.hpp"
#include "platform/platform.hpp"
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
            const auto delta =
                *e.written - std::filesystem::last_write_time(to_path(from_path(root) + "\\" + e.name));
            EXPECT_LT(std::chrono::abs(delta), std::chrono::seconds(1));
        }
    }
    EXPECT_FALSE(list_folder(root / "missing", ".pdf"));
    EXPECT_TRUE(name_has_suffix("upper.PDF", ".pdf"));
    EXPECT_FALSE(name_has_suffix("upper.PDX", ".pdf"));
}

TEST(RemoveTree, RemovesAGreekTreeAndReturnsWhileAFileIsHeldOpen) {
    TempFolder dir;
    namespace fs = std::filesystem;
    const fs::path root = dir.path() / L"Φάκελος πελάτη";
    fs::create_directories(root / L"2025-01" / L"άδειος");
    std::ofstream(root / L"2025-01" / L"Τιμολόγιο.pdf") << "%PDF";
    std::ofstream(root / L"open me.cmd") << "@echo x";
    EXPECT_TRUE(remove_tree(root));
    EXPECT_FALSE(fs::exists(root));
    EXPECT_TRUE(remove_tree(root));  // nothing left is success

    // Held open for reading with deletion shared, as cmd.exe holds the script it runs,
    // one folder down: std::filesystem::remove_all never returned here (under Wine it
    // goes back into the folder, which still lists the file until its last handle
    // closes, and deletes it again and again).
    fs::create_directories(root / L"2025-01");
    const fs::path held = root / L"2025-01" / L"open me.cmd";
    std::ofstream(held) << "@echo x";
    HANDLE h = CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    const bool removed_while_held = remove_tree(root);
    // Windows with deletion in the POSIX style takes the name at once; Wine (and older
    // Windows) keeps it until the handle closes, so the folder is left and reported.
    EXPECT_EQ(removed_while_held, !fs::exists(root));
    CloseHandle(h);
    EXPECT_TRUE(remove_tree(root));
    EXPECT_FALSE(fs::exists(root));

    std::ofstream(dir.path() / L"single.txt") << "x";
    EXPECT_TRUE(remove_tree(dir.path() / L"single.txt"));
    EXPECT_FALSE(fs::exists(dir.path() / L"single.txt"));
}

TEST(RemoveTree, RemovesAFolderLinkButNeverWhatItPointsTo) {
    TempFolder dir;
    namespace fs = std::filesystem;
    const fs::path root = dir.path() / L"Πελάτης";
    const fs::path outside = dir.path() / L"outside";
    fs::create_directories(root);
    fs::create_directories(outside);
    std::ofstream(outside / L"kept.txt") << "x";
    const fs::path link = root / L"link";
    if (!CreateSymbolicLinkW(link.c_str(), outside.c_str(),
                             SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
        GTEST_SKIP() << "no folder links here (error " << GetLastError() << ")";
    EXPECT_TRUE(remove_tree(root));
    EXPECT_FALSE(fs::exists(fs::symlink_status(root)));
    EXPECT_TRUE(fs::exists(outside / L"kept.txt"));
}

TEST(FolderWriteTime, AGreekFolderOwnTimeMovesWithItsEntries) {
    TempFolder dir;
    const auto month = to_path(from_path(dir.path()) + "\\Σαρώσεις");
    std::filesystem::create_directories(month);
    const auto before = folder_write_time(month);
    ASSERT_TRUE(before);
    EXPECT_LT(std::chrono::abs(*before - std::filesystem::file_time_type::clock::now()),
              std::chrono::minutes(1));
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

TEST(SyncedWrite, AppendsUnderAGreekNameWhileAReaderHoldsTheFile) {
    TempFolder dir;
    const auto path = to_path(from_path(dir.path()) + "\\Ημερολόγιο κατάστασης.journal");
    ASSERT_EQ(write_file_synced(path, "πρώτη\n", false).outcome, WriteOutcome::written);
    {
        FileReader reader(path);
        ASSERT_TRUE(reader.ok()) << reader.error();
        for (const char* line : {"δεύτερη\n", "τρίτη\n"}) {
            auto appended = append_file_synced(path, line);
            EXPECT_EQ(appended.outcome, WriteOutcome::written) << appended.error;
        }
        EXPECT_EQ(read_whole_file(path).bytes, "πρώτη\nδεύτερη\nτρίτη\n");
        // Folded into the state file, it is removed even while read.
        std::error_code ec;
        EXPECT_TRUE(std::filesystem::remove(path, ec)) << ec.message();
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    auto missing = append_file_synced(path, "x");
    EXPECT_EQ(missing.outcome, WriteOutcome::failed);
    EXPECT_EQ(missing.code.value(), static_cast<int>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Wine keeps share modes between processes but does not enforce locked ranges on reads.
bool under_wine() {
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// A child of ours that holds `path` as another program can ("unshared" or "locked"),
// once it says so; nothing when it could not be started.
std::optional<PipedChild> hold_in_child(const char* how, const std::filesystem::path& path) {
    auto holder = spawn_with_pipes({from_path(self_path()), "--child", "hold", how, from_path(path)});
    if (!holder) return std::nullopt;
    std::string said;
    char buf[8];
    for (std::ptrdiff_t n; said.size() < 4 && (n = pipe_read(holder->from_child, buf, sizeof buf)) > 0;)
        said.append(buf, static_cast<std::size_t>(n));
    EXPECT_EQ(said, "held");
    return holder;
}

void let_go(const PipedChild& holder) {
    pipe_close(holder.to_child);
    pipe_close(holder.from_child);
    EXPECT_EQ(wait_child(holder.pid, std::chrono::seconds(20)), 0);
}

// A file another program holds, with no sharing or with a locked range, is a failure
// with the system's code: never an empty or a shorter text. Let go, it reads whole.
void expect_held_file_is_an_error(const char* how, DWORD code, bool opens) {
    TempFolder dir;
    const auto path = to_path(from_path(dir.path()) + "\\ΕΥΡΕΤΗΡΙΟ.csv");
    std::string text;
    for (int i = 0; text.size() < 300000; ++i) text += "γραμμή " + std::to_string(i) + "\r\n";
    ASSERT_EQ(write_file_synced(path, text, false).outcome, WriteOutcome::written);
    auto holder = hold_in_child(how, path);
    ASSERT_TRUE(holder);

    const FileRead read = read_whole_file(path);
    EXPECT_FALSE(read.ok);
    EXPECT_TRUE(read.bytes.empty());
    EXPECT_EQ(read.code.value(), static_cast<int>(code)) << read.error;
    EXPECT_FALSE(read.error.empty());
    FileReader pieces(path);
    EXPECT_EQ(pieces.ok(), opens) << pieces.error();  // a locked range lets it open: the read fails
    char piece[4096];
    EXPECT_EQ(pieces.read(piece, sizeof piece), -1);
    EXPECT_EQ(pieces.code().value(), static_cast<int>(code));

    let_go(*holder);
    const FileRead again = read_whole_file(path);
    EXPECT_TRUE(again.ok) << again.error;
    EXPECT_EQ(again.bytes, text);
}

TEST(ReadWholeFile, AFileAnotherProcessOpenedWithoutSharingIsAnError) {
    expect_held_file_is_an_error("unshared", ERROR_SHARING_VIOLATION, false);
}

TEST(ReadWholeFile, AFileWhoseRangeAnotherProcessLockedIsAnError) {
    if (under_wine()) GTEST_SKIP() << "Wine does not enforce locked ranges on reads";
    expect_held_file_is_an_error("locked", ERROR_LOCK_VIOLATION, true);
}

// A workbook that a spreadsheet program holds open: replacing it fails, and the failure
// is told apart from other refusals (a read-only file, a missing folder), so that only
// it is reported as "open in Excel". Let go, it is replaced in one step.
TEST(RenameReplacing, AFileAnotherProgramHoldsIsToldApartFromOtherRefusals) {
    TempFolder dir;
    const auto target = to_path(from_path(dir.path()) + "\\ΕΚΚΡΕΜΗ_ΠΑΡΑΣΤΑΤΙΚΑ.xlsx");
    const auto work = to_path(from_path(dir.path()) + "\\ΕΚΚΡΕΜΗ_ΠΑΡΑΣΤΑΤΙΚΑ.xlsx.tmp");
    ASSERT_EQ(write_file_synced(target, "old", false).outcome, WriteOutcome::written);
    ASSERT_EQ(write_file_synced(work, "new", false).outcome, WriteOutcome::written);
    auto holder = hold_in_child("unshared", target);
    ASSERT_TRUE(holder);

    const std::error_code refused = rename_replacing(work, target);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused.category(), std::system_category());
    EXPECT_TRUE(held_by_another_program(refused, target)) << refused.value();
    std::error_code through_library;  // std::filesystem keeps only "access denied" of it
    std::filesystem::rename(work, target, through_library);
    ASSERT_TRUE(through_library);
    EXPECT_TRUE(held_by_another_program(through_library, target));

    let_go(*holder);
    EXPECT_FALSE(held_by_another_program(refused, target));  // nobody holds it now
    EXPECT_FALSE(rename_replacing(work, target));
    EXPECT_EQ(read_whole_file(target).bytes, "new");

    // A read-only file and a missing folder are refusals of their own.
    ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(held_by_another_program({ERROR_ACCESS_DENIED, std::system_category()}, target));
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    const auto nowhere = to_path(from_path(dir.path()) + "\\λείπει\\x.xlsx");
    const std::error_code missing = rename_replacing(target, nowhere);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing.value(), static_cast<int>(ERROR_PATH_NOT_FOUND));
    EXPECT_FALSE(held_by_another_program(missing, nowhere));
    EXPECT_FALSE(system_error_text(missing).empty());
}

// The Linux stand-in through Wine's drive Z: a file that opens and whose read fails
// (EIO), through the Windows reader: a failure, never an empty text.
TEST(ReadWholeFile, UnderWineAReadThatFailsAfterTheOpenIsAnError) {
    if (!under_wine()) GTEST_SKIP() << "needs Wine's drive Z:";
    const std::filesystem::path mem = L"Z:\\proc\\self\\mem";
    FileReader pieces(mem);
    ASSERT_TRUE(pieces.ok()) << pieces.error();
    char piece[4096];
    EXPECT_EQ(pieces.read(piece, sizeof piece), -1);
    EXPECT_NE(pieces.code().value(), 0);
    const FileRead read = read_whole_file(mem);
    EXPECT_FALSE(read.ok);
    EXPECT_TRUE(read.bytes.empty());
    EXPECT_NE(read.code.value(), 0);
    EXPECT_FALSE(read.error.empty());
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

#include <gtest/gtest.h>

#include "common/atomic_file.hpp"
#include "support/failing_read.hpp"
#include "support/temp_dir.hpp"

namespace kivotos {
namespace {

using test::TempDir;

TEST(AtomicFile, WritesAndReplacesWithoutLeavingTheWorkFile) {
    TempDir dir;
    const auto target = dir / "state.json";
    ASSERT_TRUE(write_file_atomic(target, "first"));
    ASSERT_TRUE(write_file_atomic(target, "second, longer text"));
    EXPECT_EQ(dir.read("state.json"), "second, longer text");
    EXPECT_FALSE(std::filesystem::exists(dir / "state.json.tmp"));
    EXPECT_EQ(atomic_temp_path(target), dir / "state.json.tmp");
}

TEST(AtomicFile, GreekFileNames) {
    TempDir dir;
    const auto target = dir / "ΕΥΡΕΤΗΡΙΟ.csv";
    ASSERT_TRUE(write_file_atomic(target, "Α;Β\r\n"));
    auto back = read_file(target);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, "Α;Β\r\n");
}

TEST(AtomicFile, FailureLeavesTargetUntouchedAndNoWorkFile) {
    TempDir dir;
    // A folder in the target's place cannot be replaced by a file.
    std::filesystem::create_directory(dir / "target");
    dir.write("target/inside", "keep");
    const auto written = write_file_atomic(dir / "target", "new");
    ASSERT_FALSE(written);
    EXPECT_FALSE(written.error().empty());
    EXPECT_TRUE(std::filesystem::is_directory(dir / "target"));
    EXPECT_EQ(dir.read("target/inside"), "keep");
    EXPECT_FALSE(std::filesystem::exists(dir / "target.tmp"));

    // A missing parent folder is an error, not a crash.
    EXPECT_FALSE(write_file_atomic(dir / "missing" / "f.txt", "x"));
}

// The last step for a file another writer made: put in place, or on failure gone
// (replace_file) or kept for another name (try_replace_file); the target stays.
TEST(ReplaceFile, PutsInPlaceOrLeavesTheTargetAlone) {
    TempDir dir;
    dir.write("work.tmp", "new");
    dir.write("book.xlsx", "old");
    EXPECT_FALSE(replace_file(dir / "work.tmp", dir / "book.xlsx"));
    EXPECT_EQ(dir.read("book.xlsx"), "new");
    EXPECT_FALSE(std::filesystem::exists(dir / "work.tmp"));

    dir.write("held/inside", "keep");  // a folder where the file should go
    dir.write("work.tmp", "newer");
    EXPECT_TRUE(try_replace_file(dir / "work.tmp", dir / "held"));
    EXPECT_EQ(dir.read("work.tmp"), "newer");
    EXPECT_TRUE(replace_file(dir / "work.tmp", dir / "held"));
    EXPECT_FALSE(std::filesystem::exists(dir / "work.tmp"));
    EXPECT_EQ(dir.read("held/inside"), "keep");
    EXPECT_TRUE(replace_file(dir / "missing.tmp", dir / "book.xlsx"));
    EXPECT_EQ(dir.read("book.xlsx"), "new");
}

// A missing file and a read that fails part-way are errors with the system's cause
// and code, never an empty or shorter text.
TEST(ReadFile, MissingOrFailingReadIsAnErrorWithItsCode) {
    TempDir dir;
    const struct {
        std::filesystem::path path;
        std::errc code;
    } cases[] = {
        {dir / "nope", std::errc::no_such_file_or_directory},
        {test::make_failing_read_file(dir / "clients.csv"), std::errc::io_error},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        auto r = read_file(c.path);
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.code(), c.code);
        EXPECT_EQ(r.error(), std::make_error_code(c.code).message());
    }
}

}  // namespace
}  // namespace kivotos

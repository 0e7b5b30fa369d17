#include <gtest/gtest.h>

#include "common/atomic_file.hpp"
#include "support/temp_dir.hpp"

namespace kivotos {
namespace {

using test::TempDir;

TEST(AtomicFile, WritesAndReplacesWithoutLeavingTheWorkFile) {
    TempDir dir;
    const auto target = dir / "state.json";
    ASSERT_FALSE(write_file_atomic(target, "first"));
    ASSERT_FALSE(write_file_atomic(target, "second, longer text"));
    EXPECT_EQ(dir.read("state.json"), "second, longer text");
    EXPECT_FALSE(std::filesystem::exists(dir / "state.json.tmp"));
    EXPECT_EQ(atomic_temp_path(target), dir / "state.json.tmp");
}

TEST(AtomicFile, GreekFileNames) {
    TempDir dir;
    const auto target = dir / "ΕΥΡΕΤΗΡΙΟ.csv";
    ASSERT_FALSE(write_file_atomic(target, "Α;Β\r\n"));
    auto back = read_file(target);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, "Α;Β\r\n");
}

TEST(AtomicFile, FailureLeavesTargetUntouchedAndNoWorkFile) {
    TempDir dir;
    // A folder in the target's place cannot be replaced by a file.
    std::filesystem::create_directory(dir / "target");
    dir.write("target/inside", "keep");
    const auto error = write_file_atomic(dir / "target", "new");
    ASSERT_TRUE(error.has_value());
    EXPECT_FALSE(error->empty());
    EXPECT_TRUE(std::filesystem::is_directory(dir / "target"));
    EXPECT_EQ(dir.read("target/inside"), "keep");
    EXPECT_FALSE(std::filesystem::exists(dir / "target.tmp"));

    // A missing parent folder is an error, not a crash.
    EXPECT_TRUE(write_file_atomic(dir / "missing" / "f.txt", "x").has_value());
}

TEST(ReadFile, MissingFileIsAnError) {
    TempDir dir;
    auto r = read_file(dir / "nope");
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(r.error().empty());
}

}  // namespace
}  // namespace kivotos

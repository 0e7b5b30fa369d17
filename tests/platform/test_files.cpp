#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/helpers.hpp"
#include "platform/platform.hpp"

namespace kivotos::platform {
namespace {

using namespace test_platform;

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

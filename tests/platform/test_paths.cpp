#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/helpers.hpp"
#include "platform/platform.hpp"

namespace kivotos::platform {
namespace {

using namespace test_platform;

TEST(Folders, ExecutableDirHoldsThisExecutable) {
    struct stat self {
    }, there{};
    ASSERT_EQ(stat("/proc/self/exe", &self), 0);
    ASSERT_EQ(stat((executable_dir() / "test_platform").c_str(), &there), 0);
    EXPECT_EQ(self.st_ino, there.st_ino);
    EXPECT_EQ(self.st_dev, there.st_dev);
}

TEST(Folders, UserDataDirFollowsXdgRules) {
    ScopedEnv home("HOME", "/home/someone");
    struct Case {
        std::optional<std::string> xdg;
        std::string expected;
    };
    for (const Case& c :
         {Case{"/data/xdg", "/data/xdg"}, Case{std::nullopt, "/home/someone/.local/share"},
          Case{"", "/home/someone/.local/share"}, Case{"relative/dir", "/home/someone/.local/share"}}) {
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        EXPECT_EQ(user_data_dir(), std::filesystem::path(c.expected)) << c.xdg.value_or("(unset)");
    }
}

TEST(Folders, TempDirFollowsTmpdir) {
    TempFolder dir;
    {
        ScopedEnv tmp("TMPDIR", dir.path().string());
        EXPECT_EQ(temp_dir(), dir.path());
    }
    ScopedEnv tmp("TMPDIR", std::nullopt);
    EXPECT_EQ(temp_dir(), std::filesystem::path("/tmp"));
}

TEST(Environment, ValueOrNothingWhenUnsetOrEmpty) {
    struct Case {
        std::optional<std::string> set;
        std::optional<std::string> expected;
    };
    for (const Case& c : {Case{"/home/Γιώργος/.local/share", "/home/Γιώργος/.local/share"},
                          Case{"", std::nullopt}, Case{std::nullopt, std::nullopt}}) {
        ScopedEnv value("KIVOTOS_TEST_VALUE", c.set);
        EXPECT_EQ(environment_value("KIVOTOS_TEST_VALUE"), c.expected) << c.set.value_or("(unset)");
    }
}

TEST(Paths, GreekNamesReachTheDiskAsUtf8AndComeBack) {
    TempFolder dir;
    const std::string folder = "Πελάτης Α.Ε.";
    const std::string name = "ΕΥΡΕΤΗΡΙΟ.csv";
    auto path = to_path(from_path(dir.path()) + "/" + folder + "/" + name);
    std::filesystem::create_directories(path.parent_path());
    { std::ofstream(path) << "x"; }
    // The bytes on disk are the UTF-8 text itself.
    EXPECT_TRUE(std::filesystem::exists(dir.path().string() + "/" + folder + "/" + name));
    std::vector<std::string> listed;
    for (auto& e : std::filesystem::directory_iterator(path.parent_path()))
        listed.push_back(from_path(e.path().filename()));
    EXPECT_EQ(listed, std::vector<std::string>{name});
    EXPECT_EQ(from_path(to_path(folder)), folder);
}

class ProgramLookup : public ::testing::Test {
protected:
    TempFolder bin;
    void make(const std::string& name, bool executable) {
        auto p = bin.path() / name;
        std::ofstream(p) << "#!/bin/sh\n";
        std::filesystem::permissions(
            p, executable ? std::filesystem::perms(0755) : std::filesystem::perms(0644));
    }
};

TEST_F(ProgramLookup, FindsExecutableFilesOnPathOnly) {
    make("kv-tool", true);
    make("kv-plain", false);
    std::filesystem::create_directory(bin.path() / "kv-dir");
    ScopedEnv path("PATH", "/nonexistent:" + bin.path().string());
    EXPECT_EQ(find_on_path("kv-tool"), bin.path() / "kv-tool");
    EXPECT_EQ(find_on_path("kv-plain"), std::nullopt);
    EXPECT_EQ(find_on_path("kv-dir"), std::nullopt);
    EXPECT_EQ(find_on_path("kv-missing"), std::nullopt);
    EXPECT_EQ(find_on_path(""), std::nullopt);
    EXPECT_EQ(find_on_path((bin.path() / "kv-tool").string()), bin.path() / "kv-tool");
    EXPECT_EQ(find_on_path((bin.path() / "kv-plain").string()), std::nullopt);
}

TEST_F(ProgramLookup, EdgeIsFoundOnPathUnderItsLinuxNames) {
    ScopedEnv path("PATH", bin.path().string());
    EXPECT_EQ(find_edge_executable(), std::nullopt);
    make("microsoft-edge-stable", true);
    EXPECT_EQ(find_edge_executable(), bin.path() / "microsoft-edge-stable");
    make("microsoft-edge", true);
    EXPECT_EQ(find_edge_executable(), bin.path() / "microsoft-edge");
}

}  // namespace
}  // namespace kivotos::platform

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "platform/helpers.hpp"
#include "platform/platform.hpp"

namespace kivotos::platform {
namespace {

using namespace test_platform;

TEST(Libraries, AnOpenedLibraryGivesItsFunctions) {
    std::string error;
    const auto libc = open_library("libc.so.6", &error);
    ASSERT_TRUE(libc) << error;
    auto getpid_there = reinterpret_cast<pid_t (*)()>(library_symbol(*libc, "getpid"));
    ASSERT_NE(getpid_there, nullptr);
    EXPECT_EQ(getpid_there(), getpid());
    EXPECT_EQ(library_symbol(*libc, "no_such_function_in_libc"), nullptr);
    EXPECT_EQ(library_symbol(nullptr, "getpid"), nullptr);
}

TEST(Libraries, AFileThatCannotBeOpenedSaysWhy) {
    TempFolder dir;
    const auto not_a_library = dir.path() / "kivotos-broken.so";
    std::ofstream(not_a_library) << "not a library";
    for (const auto& file : {dir.path() / "kivotos-missing.so", not_a_library}) {
        std::string error;
        EXPECT_FALSE(open_library(file, &error)) << file;
        EXPECT_NE(error.find(file.filename().string()), std::string::npos) << error;
    }
}

TEST(Libraries, ABareNameIsNeverTakenFromTheCurrentFolder) {
    // A file planted in the working folder must not be what a bare name opens.
    TempFolder dir;
    std::ofstream(dir.path() / "libkivotos-planted.so") << "not a library";
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    std::string error;
    const bool opened = open_library("libkivotos-planted.so", &error).has_value();
    std::filesystem::current_path(before);
    EXPECT_FALSE(opened);
    // Not found at all, rather than found and rejected as a bad file.
    EXPECT_EQ(error.find("invalid ELF header"), std::string::npos) << error;
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

TEST(Libraries, OurModulesLieBesideTheExecutable) {
    EXPECT_EQ(module_file("kivotos-window"), executable_dir() / "kivotos-window.so");
}

}  // namespace
}  // namespace kivotos::platform

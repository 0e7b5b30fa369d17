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

TEST(Libraries, AModuleEntryIsFoundOrTheReasonNamesTheFile) {
    // The PDF text reader is built beside the test programs.
    std::string error;
    EXPECT_NE(module_entry("kivotos-pdf-text", "kivotos_for_each_page_text", &error), nullptr) << error;
    struct Case {
        const char* module;
        const char* entry;
        const char* reason;
    } cases[] = {
        {"kivotos-pdf-text", "no_such_entry", "no no_such_entry in "},
        {"kivotos-no-such-module", "kivotos_for_each_page_text", "kivotos-no-such-module.so"},
    };
    for (const auto& c : cases) {
        error.clear();
        EXPECT_EQ(module_entry(c.module, c.entry, &error), nullptr) << c.module;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace kivotos::platform

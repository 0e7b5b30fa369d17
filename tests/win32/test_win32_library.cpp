#include <gtest/gtest.h>

#include <fstream>

#include "platform/platform.hpp"
#include "win32_helpers.hpp"

namespace kivotos::platform {
namespace {

using namespace test_win32;

TEST(Libraries, AnOpenedLibraryGivesItsFunctions) {
    std::string error;
    const auto kernel = open_library("kernel32.dll", &error);
    ASSERT_TRUE(kernel) << error;
    auto pid_there = reinterpret_cast<DWORD(WINAPI*)()>(library_symbol(*kernel, "GetCurrentProcessId"));
    ASSERT_NE(pid_there, nullptr);
    EXPECT_EQ(pid_there(), GetCurrentProcessId());
    EXPECT_EQ(library_symbol(*kernel, "NoSuchFunctionInKernel32"), nullptr);
}

TEST(Libraries, AFileThatCannotBeOpenedSaysWhy) {
    TempFolder dir;
    const auto missing = dir.path() / L"kivotos-missing.dll";
    std::string error;
    EXPECT_FALSE(open_library(missing, &error));
    EXPECT_NE(error.find("kivotos-missing.dll"), std::string::npos) << error;
}

TEST(Libraries, OurModulesLieBesideTheExecutable) {
    EXPECT_EQ(module_file("kivotos-window"), executable_dir() / L"kivotos-window.dll");
}

}  // namespace
}  // namespace kivotos::platform

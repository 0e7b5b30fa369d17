// The start at sign-in on Windows: the Run key's value written, read back straight from
// the registry and split as Windows splits a command line, then removed.
// windows.h (through win32_helpers.hpp) first: shellapi.h depends on it.
#include "win32_helpers.hpp"
// clang-format off
#include <shellapi.h>
// clang-format on

#include <gtest/gtest.h>

#include "platform/platform.hpp"
#include "platform/sign_in_start.hpp"

namespace kivotos::platform {
namespace {

using namespace test_win32;

constexpr const wchar_t* RUN_KEY = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// A name of its own, so that a run on a real Windows never touches the program's own
// registration.
std::string test_entry() {
    return "Kivotos test " + std::to_string(GetCurrentProcessId());
}

std::optional<std::wstring> run_value(const std::string& entry) {
    const std::wstring name = detail::widen(entry);
    wchar_t buffer[4096];
    DWORD size = sizeof buffer;
    if (RegGetValueW(HKEY_CURRENT_USER, RUN_KEY, name.c_str(), RRF_RT_REG_SZ, nullptr, buffer, &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(buffer);
}

std::vector<std::wstring> split_command_line(const std::wstring& line) {
    int count = 0;
    wchar_t** words = CommandLineToArgvW(line.c_str(), &count);
    std::vector<std::wstring> out(words, words + count);
    LocalFree(words);
    return out;
}

TEST(SignInStart, TheRunValueOfAProgramInAGreekFolderWithBlanks) {
    TempFolder dir;
    const std::string entry = test_entry();
    // The path as the window has it: UTF-8 text made a path by the platform layer.
    const auto program = to_path(from_path(dir.path()) + "\\Γραφείο Παπαδόπουλου\\Kivotos 2\\kivotos.exe");
    const std::vector<std::string> arguments = {"--minimized"};
    EXPECT_FALSE(sign_in_start_registered(program, arguments, entry));

    std::string error;
    ASSERT_TRUE(register_sign_in_start(program, arguments, &error, entry)) << error;
    const auto value = run_value(entry);
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, L"\"" + program.wstring() + L"\" --minimized");
    EXPECT_EQ(split_command_line(*value), (std::vector<std::wstring>{program.wstring(), L"--minimized"}));
    EXPECT_TRUE(sign_in_start_registered(program, arguments, entry));
    EXPECT_FALSE(sign_in_start_registered(program.parent_path() / "other.exe", arguments, entry));
    EXPECT_FALSE(sign_in_start_registered(program, {}, entry));

    // Registering again replaces the value.
    ASSERT_TRUE(register_sign_in_start(program, {}, &error, entry)) << error;
    EXPECT_EQ(run_value(entry), L"\"" + program.wstring() + L"\"");

    ASSERT_TRUE(unregister_sign_in_start(&error, entry)) << error;
    EXPECT_FALSE(run_value(entry));
    EXPECT_FALSE(sign_in_start_registered(program, {}, entry));
    EXPECT_TRUE(unregister_sign_in_start(&error, entry)) << "an absent value counts as removed";
}

TEST(SignInStart, RefusesWhatTheRunValueCannotCarry) {
    const std::string entry = test_entry();
    std::string error;
    EXPECT_FALSE(register_sign_in_start(to_path("kivotos.exe"), {"--minimized"}, &error, entry));
    EXPECT_NE(error.find("full path"), std::string::npos) << error;
    EXPECT_FALSE(run_value(entry));
}

}  // namespace
}  // namespace kivotos::platform

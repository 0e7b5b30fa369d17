#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "platform/platform.hpp"
#include "win32_helpers.hpp"

namespace kivotos::platform {
namespace {

using namespace test_win32;

// The system's own text of a Windows error, through the wide API, as UTF-8.
std::string wide_api_text(DWORD code) {
    wchar_t buffer[1024];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                             buffer, 1024, nullptr);
    while (n > 0 && (buffer[n - 1] == L'\n' || buffer[n - 1] == L'\r' || buffer[n - 1] == L' ' ||
                     buffer[n - 1] == L'.'))
        --n;
    return detail::narrow(std::wstring_view(buffer, n));
}

bool valid_utf8(const std::string& text) {
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                               nullptr, 0) > 0;
}

// Windows' codes, and the C library's codes that std::filesystem reports there, read as
// the system's text of the matching Windows error (in the system's language, whatever
// the ANSI code page).
TEST(SystemErrorText, IsTheWideApiTextOfTheWindowsError) {
    struct Case {
        std::error_code code;
        DWORD windows_error;
    } cases[] = {
        {{ERROR_ACCESS_DENIED, std::system_category()}, ERROR_ACCESS_DENIED},
        {{ERROR_SHARING_VIOLATION, std::system_category()}, ERROR_SHARING_VIOLATION},
        {{EACCES, std::generic_category()}, ERROR_ACCESS_DENIED},
        {{ENOENT, std::generic_category()}, ERROR_PATH_NOT_FOUND},
        {{EEXIST, std::generic_category()}, ERROR_ALREADY_EXISTS},
        {{ENOSPC, std::generic_category()}, ERROR_DISK_FULL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code.message());
        const std::string text = system_error_text(c.code);
        EXPECT_EQ(text, wide_api_text(c.windows_error));
        EXPECT_TRUE(valid_utf8(text));
        EXPECT_FALSE(text.empty());
        EXPECT_FALSE(text.ends_with('.'));
    }
    // A C library code without a Windows twin keeps the C library's text.
    EXPECT_EQ(system_error_text({EDOM, std::generic_category()}), std::generic_category().message(EDOM));
}

// A folder that cannot be made (a file stands in its way) is described by the system.
TEST(SystemErrorText, DescribesARefusedFolder) {
    TempFolder dir;
    const auto blocker = to_path(from_path(dir.path()) + "\\Γεωργίου Ελένη");
    std::ofstream(blocker) << "a file, not a folder";
    std::error_code ec;
    std::filesystem::create_directories(blocker / L"2026-01", ec);
    ASSERT_TRUE(ec);
    const std::string text = system_error_text(ec);
    EXPECT_TRUE(valid_utf8(text));
    // The system's text of one of the errors Windows gives for it, not the C runtime's
    // English one ("No such file or directory").
    bool from_the_system = false;
    for (DWORD code : {ERROR_PATH_NOT_FOUND, ERROR_FILE_NOT_FOUND, ERROR_DIRECTORY, ERROR_ALREADY_EXISTS,
                       ERROR_FILE_EXISTS, ERROR_ACCESS_DENIED})
        from_the_system = from_the_system || text == wide_api_text(code);
    EXPECT_TRUE(from_the_system) << text << " (" << ec.category().name() << " " << ec.value() << ")";
}

}  // namespace
}  // namespace kivotos::platform

// Start at sign-in through the per-user Run key: no administrator needed, and it goes
// with the user's profile.
#include "platform/wide_win32.hpp"

#include "platform/platform.hpp"
#include "platform/sign_in_start.hpp"

namespace kivotos::platform {
namespace {
namespace fs = std::filesystem;

constexpr const wchar_t* RUN_KEY = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

void set_error(std::string* error, const std::string& text) {
    if (error) *error = text;
}

// The program's path always in quotes: unquoted, a path with a blank would be cut at
// the blank (and C:\Program could run instead). The first word of a command line
// knows no escapes, which is fine, since a path cannot hold a quote.
std::optional<std::wstring> run_command(const fs::path& executable, const std::vector<std::string>& arguments,
                                        std::string* error) {
    const std::wstring program = executable.wstring();
    if (!executable.is_absolute()) {
        set_error(error, "the program's path is not a full path: " + from_path(executable));
        return std::nullopt;
    }
    if (program.find(L'"') != std::wstring::npos) {
        set_error(error, "the program's path holds a quote");
        return std::nullopt;
    }
    std::wstring line = L"\"" + program + L"\"";
    for (const auto& argument : arguments) {
        line += L' ';
        detail::append_quoted(line, detail::widen(argument));
    }
    return line;
}

}  // namespace

bool register_sign_in_start(const fs::path& executable, const std::vector<std::string>& arguments,
                            std::string* error, std::string_view entry) {
    const auto command = run_command(executable, arguments, error);
    if (!command) return false;
    HKEY key = nullptr;
    LSTATUS rc =
        RegCreateKeyExW(HKEY_CURRENT_USER, RUN_KEY, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) {
        set_error(error, detail::error_text(static_cast<DWORD>(rc)));
        return false;
    }
    const std::wstring name = detail::widen(entry);
    rc = RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(command->c_str()),
                        static_cast<DWORD>((command->size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) {
        set_error(error, detail::error_text(static_cast<DWORD>(rc)));
        return false;
    }
    return true;
}

bool unregister_sign_in_start(std::string* error, std::string_view entry) {
    HKEY key = nullptr;
    LSTATUS rc = RegOpenKeyExW(HKEY_CURRENT_USER, RUN_KEY, 0, KEY_SET_VALUE, &key);
    if (rc == ERROR_FILE_NOT_FOUND) return true;
    if (rc != ERROR_SUCCESS) {
        set_error(error, detail::error_text(static_cast<DWORD>(rc)));
        return false;
    }
    rc = RegDeleteValueW(key, detail::widen(entry).c_str());
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) {
        set_error(error, detail::error_text(static_cast<DWORD>(rc)));
        return false;
    }
    return true;
}

bool sign_in_start_registered(const fs::path& executable, const std::vector<std::string>& arguments,
                              std::string_view entry) {
    const auto expected = run_command(executable, arguments, nullptr);
    if (!expected) return false;
    const std::wstring name = detail::widen(entry);
    DWORD size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, RUN_KEY, name.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &size) !=
        ERROR_SUCCESS)
        return false;
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    if (RegGetValueW(HKEY_CURRENT_USER, RUN_KEY, name.c_str(), RRF_RT_REG_SZ, nullptr, value.data(), &size) !=
        ERROR_SUCCESS)
        return false;
    value.resize(wcsnlen(value.c_str(), value.size()));
    return value == *expected;
}

}  // namespace kivotos::platform

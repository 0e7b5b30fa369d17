// Folders and program look-up on Windows.
// windows.h first: the other Windows headers depend on it.
#include "platform/wide_win32.hpp"
// clang-format off
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>
// clang-format on

#include "platform/platform.hpp"

namespace kivotos::platform {
namespace {

std::wstring env(const wchar_t* name) {
    DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
    if (n == 0) return {};
    std::wstring value(n, L'\0');
    n = GetEnvironmentVariableW(name, value.data(), n);
    value.resize(n);
    return value;
}

bool is_file(const std::filesystem::path& p) {
    DWORD attr = GetFileAttributesW(p.c_str());
    return attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY);
}

// The default value of an App Paths entry: the program's full path, perhaps quoted.
std::optional<std::filesystem::path> app_path(HKEY root, const wchar_t* exe) {
    std::wstring key = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
    key += exe;
    DWORD size = 0;
    if (RegGetValueW(root, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS ||
        size < sizeof(wchar_t))
        return std::nullopt;
    std::wstring value(size / sizeof(wchar_t), L'\0');
    if (RegGetValueW(root, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value.data(), &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    value.resize(wcsnlen(value.c_str(), value.size()));
    if (value.size() >= 2 && value.front() == L'"' && value.back() == L'"')
        value = value.substr(1, value.size() - 2);
    std::filesystem::path p(value);
    return is_file(p) ? std::optional(p) : std::nullopt;
}

}  // namespace

std::optional<std::string> environment_value(std::string_view name) {
    const std::wstring value = env(detail::widen(name).c_str());
    if (value.empty()) return std::nullopt;
    return detail::narrow(value);
}

std::filesystem::path executable_dir() {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return std::filesystem::current_path();
        if (n < buf.size()) {
            buf.resize(n);
            return std::filesystem::path(buf).parent_path();
        }
        buf.resize(buf.size() * 2);
    }
}

std::filesystem::path user_data_dir() {
    PWSTR folder = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &folder))) {
        std::filesystem::path p(folder);
        CoTaskMemFree(folder);
        return p;
    }
    CoTaskMemFree(folder);
    std::wstring local = env(L"LOCALAPPDATA");
    return local.empty() ? temp_dir() : std::filesystem::path(local);
}

std::filesystem::path temp_dir() {
    wchar_t buf[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, buf);
    if (n == 0 || n > MAX_PATH) return std::filesystem::path(L"C:\\Windows\\Temp");
    std::filesystem::path p(std::wstring(buf, n));
    // GetTempPath ends with a separator; the other folders here do not.
    return p.has_filename() ? p : p.parent_path();
}

std::filesystem::path short_temp_dir() {
    return temp_dir();  // Windows has no socket path limit to keep clear of
}

std::optional<std::filesystem::path> find_on_path(std::string_view name) {
    if (name.empty()) return std::nullopt;
    std::filesystem::path wanted = to_path(name);
    if (!wanted.has_extension()) wanted += L".exe";
    if (name.find_first_of("/\\:") != std::string_view::npos)
        return is_file(wanted) ? std::optional(wanted) : std::nullopt;
    std::wstring path = env(L"PATH");
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(L';', start);
        if (end == std::wstring::npos) end = path.size();
        std::wstring dir = path.substr(start, end - start);
        if (dir.size() >= 2 && dir.front() == L'"' && dir.back() == L'"') dir = dir.substr(1, dir.size() - 2);
        if (!dir.empty()) {
            auto candidate = std::filesystem::path(dir) / wanted;
            if (is_file(candidate)) return candidate;
        }
        start = end + 1;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> find_edge_executable() {
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
        if (auto p = app_path(root, L"msedge.exe")) return p;
    for (const wchar_t* base : {L"ProgramFiles(x86)", L"ProgramFiles", L"LOCALAPPDATA"}) {
        std::wstring dir = env(base);
        if (dir.empty()) continue;
        auto p = std::filesystem::path(dir) / L"Microsoft" / L"Edge" / L"Application" / L"msedge.exe";
        if (is_file(p)) return p;
    }
    return std::nullopt;
}

}  // namespace kivotos::platform

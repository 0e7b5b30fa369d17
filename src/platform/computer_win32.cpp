// This computer's name and start, and whether a folder is on a network file system, on
// Windows.
#include "platform/wide_win32.hpp"

#include <cstdlib>
#include <string>

#include "platform/platform.hpp"

namespace kivotos::platform {
namespace {

std::string name_of(COMPUTER_NAME_FORMAT format) {
    DWORD size = 0;
    GetComputerNameExW(format, nullptr, &size);
    if (size == 0) return {};
    std::wstring name(size, L'\0');
    if (!GetComputerNameExW(format, name.data(), &size)) return {};
    name.resize(size);
    return detail::narrow(name);
}

std::optional<long long> seconds_in(std::string_view text) {
    if (text.empty() || text.size() > 18) return std::nullopt;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

std::string computer_name() {
    std::string name = name_of(ComputerNameDnsHostname);
    return name.empty() ? name_of(ComputerNameNetBIOS) : name;
}

std::string boot_id() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t;
    t.LowPart = now.dwLowDateTime;
    t.HighPart = now.dwHighDateTime;
    // 100-nanosecond steps since 1601 to seconds since 1970, less the time since the start.
    const unsigned long long since_1970 = t.QuadPart / 10000000ULL - 11644473600ULL;
    const unsigned long long up = GetTickCount64() / 1000ULL;
    return std::to_string(since_1970 - up);
}

bool same_boot(std::string_view a, std::string_view b) {
    if (a.empty() || b.empty()) return false;
    const auto x = seconds_in(a), y = seconds_in(b);
    if (!x || !y) return a == b;
    return std::llabs(*x - *y) < 120;
}

std::optional<bool> on_network_file_system(const std::filesystem::path& dir) {
    const std::wstring& text = dir.native();
    // \\server\share\... (but not \\?\C:\... or \\.\..., which are local paths).
    if (text.size() > 2 && text[0] == L'\\' && text[1] == L'\\' && text[2] != L'?' && text[2] != L'.')
        return true;
    if (text.rfind(L"\\\\?\\UNC\\", 0) == 0) return true;
    wchar_t root[MAX_PATH + 1] = {};
    if (!GetVolumePathNameW(text.c_str(), root, MAX_PATH)) return std::nullopt;
    const UINT type = GetDriveTypeW(root);
    if (type == DRIVE_UNKNOWN || type == DRIVE_NO_ROOT_DIR) return std::nullopt;
    return type == DRIVE_REMOTE;
}

}  // namespace kivotos::platform

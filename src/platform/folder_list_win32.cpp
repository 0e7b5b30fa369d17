// Folder listing on Windows: the listing itself carries each entry's write time, so
// no file is opened or looked up again.
#include "platform/platform.hpp"
#include "platform/wide_win32.hpp"

namespace kivotos::platform {
namespace {

constexpr unsigned long long UNIX_EPOCH_IN_FILETIME = 116444736000000000ULL;  // 100 ns units since 1601

std::filesystem::file_time_type file_time_of(const FILETIME& written) {
    const unsigned long long ticks =
        (static_cast<unsigned long long>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
    const auto since_epoch = std::chrono::duration<long long, std::ratio<1, 10000000>>(
        static_cast<long long>(ticks) - static_cast<long long>(UNIX_EPOCH_IN_FILETIME));
    return std::chrono::file_clock::from_sys(std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(since_epoch)));
}

bool ends_with_ignoring_case(std::wstring_view name, std::wstring_view suffix) {
    return name.size() >= suffix.size() &&
           detail::same_file_name(name.substr(name.size() - suffix.size()), suffix);
}

}  // namespace

bool name_has_suffix(std::string_view file_name, std::string_view suffix) {
    return ends_with_ignoring_case(detail::widen(file_name), detail::widen(suffix));
}

std::optional<std::vector<FolderEntry>> list_folder(const std::filesystem::path& dir,
                                                    std::string_view suffix) {
    std::wstring pattern = dir.wstring();
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW data;
    HANDLE found = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                    FIND_FIRST_EX_LARGE_FETCH);
    if (found == INVALID_HANDLE_VALUE) {
        // An empty folder still lists "." and "..", so a failure means it cannot be read.
        return std::nullopt;
    }
    const std::wstring wide_suffix = detail::widen(suffix);
    std::vector<FolderEntry> entries;
    do {
        const std::wstring_view name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        FolderEntry entry;
        entry.name = detail::narrow(name);
        entry.is_directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        entry.has_suffix = !wide_suffix.empty() && ends_with_ignoring_case(name, wide_suffix);
        if (entry.has_suffix && !entry.is_directory) entry.written = file_time_of(data.ftLastWriteTime);
        entries.push_back(std::move(entry));
    } while (FindNextFileW(found, &data));
    FindClose(found);
    return entries;
}

std::optional<std::filesystem::file_time_type> folder_write_time(const std::filesystem::path& dir) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(dir.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return std::nullopt;
    return file_time_of(data.ftLastWriteTime);
}

}  // namespace kivotos::platform

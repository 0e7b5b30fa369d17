// Removing a folder tree on Windows, one pass over the listing: every entry is tried
// once, so a file that another process holds open (or that vanished meanwhile) ends
// the work instead of being retried for ever.
#include "platform/platform.hpp"
#include "platform/wide_win32.hpp"

namespace kivotos::platform {
namespace {

bool already_gone(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool remove_entry(const std::wstring& path, DWORD attributes);

bool remove_folder_and_contents(const std::wstring& folder) {
    bool all_removed = true;
    WIN32_FIND_DATAW data;
    HANDLE found = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                    nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (found == INVALID_HANDLE_VALUE) {
        if (already_gone(GetLastError())) return true;
        all_removed = false;
    } else {
        do {
            const std::wstring_view name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            if (!remove_entry(folder + L"\\" + data.cFileName, data.dwFileAttributes)) all_removed = false;
        } while (FindNextFileW(found, &data));
        FindClose(found);
    }
    if (RemoveDirectoryW(folder.c_str()) || already_gone(GetLastError())) return all_removed;
    return false;
}

bool remove_entry(const std::wstring& path, DWORD attributes) {
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // A junction or folder link is a reparse point: only the link goes, never what it
    // points to.
    const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (folder && !link) return remove_folder_and_contents(path);
    if (folder ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str())) return true;
    return already_gone(GetLastError());
}

}  // namespace

bool remove_tree(const std::filesystem::path& path) {
    std::wstring target = std::filesystem::path(path).make_preferred().wstring();
    while (target.size() > 1 && target.back() == L'\\' && target[target.size() - 2] != L':')
        target.pop_back();
    if (target.empty()) return false;
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return already_gone(GetLastError());
    return remove_entry(target, attributes);
}

}  // namespace kivotos::platform

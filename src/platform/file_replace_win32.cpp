#include <cerrno>

#include "platform/platform.hpp"
#include "platform/wide_win32.hpp"

namespace kivotos::platform {

std::error_code rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Without MOVEFILE_COPY_ALLOWED: a work file lies beside its target, and a copy
    // across volumes would not be one step.
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return {};
    return {static_cast<int>(GetLastError()), std::system_category()};
}

bool held_by_another_program(const std::error_code& code, const std::filesystem::path& path) {
    bool denied = false;
    if (code.category() == std::system_category()) {
        const auto error = static_cast<DWORD>(code.value());
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return true;
        denied = error == ERROR_ACCESS_DENIED;
    } else if (code.category() == std::generic_category()) {
        denied = code.value() == EACCES;
    }
    if (!denied) return false;
    // Replacing a file asks for the right to delete it; a program that opened it without
    // sharing that (Excel does) makes this open fail with a sharing violation, while a
    // read-only file or a refused folder opens or fails otherwise.
    HANDLE h = CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return false;
    }
    const DWORD error = GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

}  // namespace kivotos::platform

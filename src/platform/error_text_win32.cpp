#include <cerrno>

#include "platform/platform.hpp"
#include "platform/wide_win32.hpp"

namespace kivotos::platform {

namespace {

// The Windows error behind a C library code, for the causes std::filesystem reports
// (the C runtime turned the Windows error into that code); 0 when there is none.
DWORD windows_error_of(int c_error) {
    switch (c_error) {
        case EACCES:
            return ERROR_ACCESS_DENIED;
        case EPERM:
            return ERROR_ACCESS_DENIED;
        case ENOENT:
            return ERROR_PATH_NOT_FOUND;
        case EEXIST:
            return ERROR_ALREADY_EXISTS;
        case ENOTDIR:
            return ERROR_DIRECTORY;
        case ENOTEMPTY:
            return ERROR_DIR_NOT_EMPTY;
        case ENOSPC:
            return ERROR_DISK_FULL;
        case EROFS:
            return ERROR_WRITE_PROTECT;
        case ENAMETOOLONG:
            return ERROR_FILENAME_EXCED_RANGE;
        case EMFILE:
            return ERROR_TOO_MANY_OPEN_FILES;
        case EXDEV:
            return ERROR_NOT_SAME_DEVICE;
        default:
            return 0;
    }
}

}  // namespace

std::string system_error_text(const std::error_code& code) {
    DWORD windows_error = 0;
    if (code.category() == std::system_category())
        windows_error = static_cast<DWORD>(code.value());
    else if (code.category() == std::generic_category())
        windows_error = windows_error_of(code.value());
    // Any other category is ours or the library's, in English.
    std::string text = windows_error ? detail::error_text(windows_error) : code.message();
    if (text.ends_with('.')) text.pop_back();
    return text;
}

}  // namespace kivotos::platform

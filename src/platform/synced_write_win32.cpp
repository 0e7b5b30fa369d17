#ifdef _WIN32
#include "platform/platform.hpp"
#include "platform/wide_win32.hpp"

namespace kivotos::platform {

namespace {

SyncedWrite failed_with(DWORD code) {
    return {WriteOutcome::failed, detail::error_text(code), {static_cast<int>(code), std::system_category()}};
}

// Writes all of `bytes` through `h`, forces them to the disk and closes it.
SyncedWrite write_sync_close(HANDLE h, std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const DWORD chunk = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!WriteFile(h, p, chunk, &written, nullptr)) {
            const DWORD code = GetLastError();
            CloseHandle(h);
            return failed_with(code);
        }
        p += written;
        left -= written;
    }
    if (!FlushFileBuffers(h)) {
        const DWORD code = GetLastError();
        CloseHandle(h);
        return failed_with(code);
    }
    CloseHandle(h);
    return {WriteOutcome::written, {}, {}};
}

}  // namespace

SyncedWrite write_file_synced(const std::filesystem::path& path, std::string_view bytes, bool exclusive) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, exclusive ? CREATE_NEW : CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (exclusive && (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS))
            return {WriteOutcome::already_exists, {}, {}};
        return failed_with(code);
    }
    return write_sync_close(h, bytes);
}

SyncedWrite append_file_synced(const std::filesystem::path& path, std::string_view bytes) {
    // Readers (the window) may hold the file open; its writers take turns under the run
    // lock, so moving to the end and writing there cannot interleave with another's.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return failed_with(GetLastError());
    if (!SetFilePointerEx(h, LARGE_INTEGER{}, nullptr, FILE_END)) {
        const DWORD code = GetLastError();
        CloseHandle(h);
        return failed_with(code);
    }
    return write_sync_close(h, bytes);
}

std::error_code sync_file_to_disk(const std::filesystem::path& path) {
    // Flushing needs a handle with write access; nothing is written through it.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {static_cast<int>(GetLastError()), std::system_category()};
    std::error_code result;
    if (!FlushFileBuffers(h)) result = {static_cast<int>(GetLastError()), std::system_category()};
    CloseHandle(h);
    return result;
}

}  // namespace kivotos::platform
#endif

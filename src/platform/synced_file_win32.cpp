/*
 * Streams bytes to one exclusively opened handle, kept as an integer so that the shared header
 * needs no Windows types. A failure in one call leaves its text in error_, and write() and
 * finish() then refuse to go on. finish() flushes before it closes; the destructor only closes.
 */
#ifdef _WIN32
#include "platform/synced_file.hpp"
#include "platform/wide_win32.hpp"

namespace kivotos::platform {
namespace {

HANDLE as_handle(std::intptr_t h) {
    return reinterpret_cast<HANDLE>(h);
}

}  // namespace

SyncedFileWriter::SyncedFileWriter(const std::filesystem::path& path) {
    HANDLE h =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        error_ = detail::error_text(GetLastError());
    else
        handle_ = reinterpret_cast<std::intptr_t>(h);
}

SyncedFileWriter::~SyncedFileWriter() {
    if (handle_ != -1) CloseHandle(as_handle(handle_));
}

bool SyncedFileWriter::write(std::string_view bytes) {
    if (!ok()) return false;
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        // WriteFile counts in 32 bits, so 2.5 GiB goes out as pieces of 1, 1 and 0.5 GiB.
        const DWORD chunk = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!WriteFile(as_handle(handle_), p, chunk, &written, nullptr)) {
            error_ = detail::error_text(GetLastError());
            return false;
        }
        p += written;
        left -= written;
    }
    return true;
}

bool SyncedFileWriter::finish() {
    if (!ok()) return false;
    HANDLE h = as_handle(handle_);
    // Given up before flushing, so the destructor cannot close it a second time.
    handle_ = -1;
    if (!FlushFileBuffers(h)) {
        error_ = detail::error_text(GetLastError());
        CloseHandle(h);
        return false;
    }
    if (!CloseHandle(h)) {
        error_ = detail::error_text(GetLastError());
        return false;
    }
    return true;
}

}  // namespace kivotos::platform
#endif

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/platform.hpp"

namespace kivotos::platform {
namespace {

std::string last_error_text(DWORD code) {
    wchar_t* buf = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    std::string text;
    if (n > 0 && buf) {
        const int len =
            WideCharToMultiByte(CP_UTF8, 0, buf, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
        text.resize(static_cast<std::size_t>(len));
        WideCharToMultiByte(CP_UTF8, 0, buf, static_cast<int>(n), text.data(), len, nullptr, nullptr);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
            text.pop_back();
    }
    if (buf) LocalFree(buf);
    if (text.empty()) text = "error " + std::to_string(code);
    return text;
}

}  // namespace

SyncedWrite write_file_synced(const std::filesystem::path& path, std::string_view bytes, bool exclusive) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, exclusive ? CREATE_NEW : CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (exclusive && (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS))
            return {WriteOutcome::already_exists, {}};
        return {WriteOutcome::failed, last_error_text(code)};
    }
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const DWORD chunk = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!WriteFile(h, p, chunk, &written, nullptr)) {
            const DWORD code = GetLastError();
            CloseHandle(h);
            return {WriteOutcome::failed, last_error_text(code)};
        }
        p += written;
        left -= written;
    }
    if (!FlushFileBuffers(h)) {
        const DWORD code = GetLastError();
        CloseHandle(h);
        return {WriteOutcome::failed, last_error_text(code)};
    }
    CloseHandle(h);
    return {WriteOutcome::written, {}};
}

}  // namespace kivotos::platform
#endif

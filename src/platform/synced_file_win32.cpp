#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/synced_file.hpp"

namespace kivotos::platform {
namespace {

std::string error_text(DWORD code) {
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

HANDLE as_handle(std::intptr_t h) {
    return reinterpret_cast<HANDLE>(h);
}

}  // namespace

SyncedFileWriter::SyncedFileWriter(const std::filesystem::path& path) {
    HANDLE h =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        error_ = error_text(GetLastError());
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
        const DWORD chunk = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!WriteFile(as_handle(handle_), p, chunk, &written, nullptr)) {
            error_ = error_text(GetLastError());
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
    handle_ = -1;
    if (!FlushFileBuffers(h)) {
        error_ = error_text(GetLastError());
        CloseHandle(h);
        return false;
    }
    if (!CloseHandle(h)) {
        error_ = error_text(GetLastError());
        return false;
    }
    return true;
}

}  // namespace kivotos::platform
#endif

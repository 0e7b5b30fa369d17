#ifdef _WIN32
#include "platform/file_reader.hpp"
#include "platform/wide_win32.hpp"

namespace kivotos::platform {

FileReader::FileReader(const std::filesystem::path& path) {
    // Shared in every way, as the C library opens files: a reader must never keep a
    // worker from replacing the file in one step.
    HANDLE h =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        fail(static_cast<int>(GetLastError()));
    else
        handle_ = reinterpret_cast<std::intptr_t>(h);
}

FileReader::~FileReader() {
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

void FileReader::fail(int system_code) {
    error_ = detail::error_text(static_cast<DWORD>(system_code));
    code_ = {system_code, std::system_category()};
}

std::ptrdiff_t FileReader::read(char* buffer, std::size_t size) {
    if (!ok()) return -1;
    const DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD got = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(handle_), buffer, want, &got, nullptr)) {
        fail(static_cast<int>(GetLastError()));
        return -1;
    }
    return static_cast<std::ptrdiff_t>(got);
}

}  // namespace kivotos::platform
#endif

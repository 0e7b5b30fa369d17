#ifndef _WIN32
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "platform/file_reader.hpp"

namespace kivotos::platform {

FileReader::FileReader(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail(errno);
    else
        handle_ = fd;
}

FileReader::~FileReader() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

void FileReader::fail(int system_code) {
    error_ = std::strerror(system_code);
    code_ = {system_code, std::system_category()};
}

std::ptrdiff_t FileReader::read(char* buffer, std::size_t size) {
    if (!ok()) return -1;
    for (;;) {
        const ssize_t n = ::read(static_cast<int>(handle_), buffer, size);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        fail(errno);
        return -1;
    }
}

}  // namespace kivotos::platform
#endif

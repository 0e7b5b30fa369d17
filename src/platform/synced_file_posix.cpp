#ifndef _WIN32
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "platform/synced_file.hpp"

namespace kivotos::platform {

SyncedFileWriter::SyncedFileWriter(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        error_ = std::strerror(errno);
    else
        handle_ = fd;
}

SyncedFileWriter::~SyncedFileWriter() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

bool SyncedFileWriter::write(std::string_view bytes) {
    if (!ok()) return false;
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(static_cast<int>(handle_), p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            error_ = std::strerror(errno);
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

bool SyncedFileWriter::finish() {
    if (!ok()) return false;
    const int fd = static_cast<int>(handle_);
    handle_ = -1;
    if (::fsync(fd) != 0) {
        error_ = std::strerror(errno);
        ::close(fd);
        return false;
    }
    if (::close(fd) != 0) {
        error_ = std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace kivotos::platform
#endif

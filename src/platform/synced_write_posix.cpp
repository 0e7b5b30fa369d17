#ifndef _WIN32
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "platform/platform.hpp"

namespace kivotos::platform {

namespace {

SyncedWrite failed_with(int error) {
    return {WriteOutcome::failed, std::strerror(error), {error, std::system_category()}};
}

// Writes all of `bytes` to `fd`, forces them to the disk and closes it.
SyncedWrite write_sync_close(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            return failed_with(error);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        return failed_with(error);
    }
    if (::close(fd) != 0) return failed_with(errno);
    return {WriteOutcome::written, {}, {}};
}

}  // namespace

SyncedWrite write_file_synced(const std::filesystem::path& path, std::string_view bytes, bool exclusive) {
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC);
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
        if (exclusive && errno == EEXIST) return {WriteOutcome::already_exists, {}, {}};
        return failed_with(errno);
    }
    return write_sync_close(fd, bytes);
}

SyncedWrite append_file_synced(const std::filesystem::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return failed_with(errno);
    return write_sync_close(fd, bytes);
}

std::error_code sync_file_to_disk(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {errno, std::system_category()};
    std::error_code result;
    if (::fsync(fd) != 0) result = {errno, std::system_category()};
    ::close(fd);
    return result;
}

}  // namespace kivotos::platform
#endif

/*
 * Streams bytes to one descriptor that stays open from the constructor until finish() or the
 * destructor. The first failure is kept in error_, which turns later write() and finish() calls
 * into immediate failures. write() hands data to the system, while the fsync in finish() is what
 * waits for the disk.
 */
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
            // An interrupted call wrote nothing, so p and left still describe the same piece.
            if (errno == EINTR) continue;
            error_ = std::strerror(errno);
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
#ifdef __linux__
    // Start writing each few megabytes out now, so that the disk works while the
    // rest is produced and the sync at the end has little left to wait for.
    written_ += bytes.size();
    // After writes of 3 MiB and 2 MiB the unstarted part is 5 MiB, so the range from 0 to 5 MiB is
    // started.
    if (written_ - started_ >= WRITE_BEHIND) {
        ::sync_file_range(static_cast<int>(handle_), static_cast<off_t>(started_),
                          static_cast<off_t>(written_ - started_), SYNC_FILE_RANGE_WRITE);
        started_ = written_;
    }
#endif
    return true;
}

bool SyncedFileWriter::finish() {
    if (!ok()) return false;
    const int fd = static_cast<int>(handle_);
    // Cleared first so that the destructor does not close the descriptor again on whichever path
    // returns.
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

#pragma once
// A file written piece by piece and forced to the disk at the end: for large files
// that should not be held whole in memory just to be written (see write_file_synced in
// platform.hpp for a file given whole).
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace kivotos::platform {

class SyncedFileWriter {
public:
    // Creates or truncates the file; ok() says whether that worked.
    explicit SyncedFileWriter(const std::filesystem::path& path);
    ~SyncedFileWriter();  // closes without forcing to disk when finish() was not called
    SyncedFileWriter(const SyncedFileWriter&) = delete;
    SyncedFileWriter& operator=(const SyncedFileWriter&) = delete;

    bool ok() const { return error_.empty(); }
    // Appends all of `bytes`; false on failure (and every later call fails too).
    bool write(std::string_view bytes);
    // Forces what was written to the disk and closes the file; false on failure.
    bool finish();
    // The system's description of the first failure.
    const std::string& error() const { return error_; }

private:
    std::intptr_t handle_ = -1;  // a file descriptor on POSIX, a HANDLE on Windows
    std::string error_;
    static constexpr std::uint64_t WRITE_BEHIND = 4u << 20;
    std::uint64_t written_ = 0;  // bytes written so far
    std::uint64_t started_ = 0;  // bytes whose writing to disk has been started
};

}  // namespace kivotos::platform

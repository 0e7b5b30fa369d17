#pragma once
// A file read piece by piece, every read checked: a read that fails part-way (a
// network share that drops, a range another process has locked, a disk error) is a
// failure with the system's code, never the end of the file. For a file wanted whole,
// see read_whole_file in platform.hpp.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace kivotos::platform {

class FileReader {
public:
    // Opens the file for reading; ok() says whether that worked. Others may go on
    // reading, writing, renaming or removing it meanwhile (as with the C library).
    explicit FileReader(const std::filesystem::path& path);
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    bool ok() const { return !code_; }
    // Reads up to `size` (> 0) bytes into `buffer`: how many were read, 0 only at the
    // end of the file, -1 on a failure (and every later call fails too).
    std::ptrdiff_t read(char* buffer, std::size_t size);
    // The system's description and code of the failure.
    const std::string& error() const { return error_; }
    const std::error_code& code() const { return code_; }

private:
    void fail(int system_code);

    std::intptr_t handle_ = -1;  // a file descriptor on POSIX, a HANDLE on Windows
    std::string error_;
    std::error_code code_;
};

}  // namespace kivotos::platform

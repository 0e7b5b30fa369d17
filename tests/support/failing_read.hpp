#pragma once
// A file that opens but whose every read fails with EIO: a symbolic link to
// /proc/self/mem, whose first page is never mapped in any process. The stand-in here
// for a network share that drops half-way or a range another process has locked.
#include <filesystem>

namespace kivotos::test {

// Puts such a link at `path` (its parents created) and returns `path`.
std::filesystem::path make_failing_read_file(const std::filesystem::path& path);

// Whether `path` is still exactly that link: nothing was written in its place.
bool is_failing_read_file(const std::filesystem::path& path);

}  // namespace kivotos::test

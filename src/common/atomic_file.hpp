#pragma once
// Whole-file reads and crash-safe whole-file writes.
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "common/result.hpp"

namespace kivotos {

// "<target>.tmp": the work file of an atomic write, beside its target.
std::filesystem::path atomic_temp_path(const std::filesystem::path& target);

// Writes `content` to "<target>.tmp" (created or overwritten), flushes it, forces it to
// the disk and renames it over `target` in one step, so a crash at any moment leaves
// either the old or the new file. On failure the temporary file is removed and the
// target is untouched.
Result<void> write_file_atomic(const std::filesystem::path& target, std::string_view content);
// The same through a given temporary file (a PDF's work file must not end in ".pdf").
Result<void> write_file_atomic(const std::filesystem::path& target, std::string_view content,
                               const std::filesystem::path& temporary);

// The last step of an atomic write whose temporary file something else wrote and
// closed (the workbook writer writes its files itself): forces `temporary` to the disk
// and renames it over `target` in one step. On failure `temporary` is removed and
// `target` is left as it was; the error is returned (empty on success).
std::error_code replace_file(const std::filesystem::path& temporary, const std::filesystem::path& target);
// The same, except that `temporary` stays when it cannot be put in place, for the
// caller to try another name (the period report's " (νεο)" name).
std::error_code try_replace_file(const std::filesystem::path& temporary, const std::filesystem::path& target);

// The whole file as bytes, or the system's description and code of why not (a missing
// file is an error). A read that fails part-way is a failure too, never a shorter text:
// every reader of our files goes through this (or platform::FileReader for pieces).
Result<std::string> read_file(const std::filesystem::path& path);

}  // namespace kivotos

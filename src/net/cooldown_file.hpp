#pragma once
// The cooldown file on disk.
#include <filesystem>

#include "common/result.hpp"
#include "net/cooldown.hpp"

namespace kivotos::net {

// Reads the file: a missing file, or one that is not a JSON object, is the empty
// object; a file that exists but cannot be read is an error with the system's cause.
Result<CooldownCache> read_cooldown_file(const std::filesystem::path& path);

// Writes the whole object (one-space indentation, non-ASCII as is) through a work file
// put in place in one step. False on failure.
bool write_cooldown_file(const std::filesystem::path& path, const CooldownCache& cache);

}  // namespace kivotos::net

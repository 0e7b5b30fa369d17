#pragma once
// The usual merge, into an index that an earlier merge wrote, without holding the
// index in memory: the file is read twice and the new one written as it goes.
#include <filesystem>
#include <optional>
#include <vector>

#include "invoice_index/index.hpp"

namespace kivotos::index {

// Merges `fresh` (trimmed rows with a MARK) into the index file at `path`, which must
// be readable, in ascending (date, kind, MARK) order and without two rows of one key,
// and replaces it atomically. The result is exactly that of the general merge. Nothing
// when the file does not have that form (or changed between the two readings): the
// caller then takes the general way. The caller holds the merge lock.
std::optional<MergeResult> merge_into_sorted_file(const std::filesystem::path& path,
                                                  const std::vector<IndexRow>& fresh);

}  // namespace kivotos::index

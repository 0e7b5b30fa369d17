#pragma once
// The usual merge, into an index that an earlier merge wrote, without holding the
// index in memory: the file is read once, then its bytes are copied into the new one
// with the touched rows replaced, taken out or put in.
#include <filesystem>
#include <optional>
#include <vector>

#include "invoice_index/index.hpp"

namespace kivotos::index {

// Merges `fresh` (trimmed rows with a MARK) into the index file at `path`, which must
// be readable, exactly in the written form, in ascending (date, kind, MARK) order and
// without two rows of one key, and replaces it atomically. The result is exactly that
// of the general merge. Nothing when the file does not have that form (or changed
// before it was copied): the caller then takes the general way. The caller holds the
// merge lock.
std::optional<MergeResult> merge_into_sorted_file(const std::filesystem::path& path,
                                                  const std::vector<IndexRow>& fresh);

}  // namespace kivotos::index

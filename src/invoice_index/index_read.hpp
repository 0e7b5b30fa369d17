#pragma once
// Reading the client's index file from disk, row by row.
#include <filesystem>
#include <functional>

#include "invoice_index/index_table.hpp"
#include "invoice_index/record_scan.hpp"

namespace kivotos::index {

enum class FileState { missing, read, unreadable };

// Reads the file in pieces (a large index is never held whole) and hands every row to
// `on_row` (views valid during the call). When the result is `unreadable` the rows
// handed over so far are not the file's and must be dropped.
FileState read_index_file(const std::filesystem::path& path,
                          const std::function<void(const RowFields&)>& on_row);

// The same, with each row's record span (see record_scan.hpp); `whole_canonical` tells
// whether the file is exactly in the written form.
FileState read_index_records(const std::filesystem::path& path,
                             const std::function<void(const RowFields&, const RecordSpan&)>& on_row,
                             bool* whole_canonical);

}  // namespace kivotos::index

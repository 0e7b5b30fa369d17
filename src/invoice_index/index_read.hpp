#pragma once
// Reading the client's index file from disk, row by row.
#include <filesystem>
#include <functional>

#include "invoice_index/index_table.hpp"

namespace kivotos::index {

enum class FileState { missing, read, unreadable };

// Reads the file in pieces (a large index is never held whole) and hands every row to
// `on_row` (views valid during the call). When the result is `unreadable` the rows
// handed over so far are not the file's and must be dropped.
FileState read_index_file(const std::filesystem::path& path, const std::function<void(const RowFields&)>& on_row);

}  // namespace kivotos::index

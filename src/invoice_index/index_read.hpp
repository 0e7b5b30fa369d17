#pragma once
// Reading the client's index file from disk, row by row.
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "invoice_index/index_table.hpp"
#include "invoice_index/record_scan.hpp"

namespace kivotos::index {

// `undecodable`: the bytes are not the index's form (not UTF-8); the file may be set
// aside and written anew. `failed`: the system could not open or read it (a network
// share that dropped, a locked range): the file must be left exactly as it is.
enum class FileState { missing, read, undecodable, failed };

struct IndexFileRead {
    FileState state = FileState::missing;
    std::string error;     // the system's description when failed
    std::error_code code;  // and its code
};

// Reads the file in pieces (a large index is never held whole) and hands every row to
// `on_row` (views valid during the call). When the state is not `read` the rows
// handed over so far are not the file's and must be dropped.
IndexFileRead read_index_file(const std::filesystem::path& path,
                              const std::function<void(const RowFields&)>& on_row);

// The same, with each row's record span (see record_scan.hpp); `whole_canonical` tells
// whether the file is exactly in the written form.
IndexFileRead read_index_records(const std::filesystem::path& path,
                                 const std::function<void(const RowFields&, const RecordSpan&)>& on_row,
                                 bool* whole_canonical);

}  // namespace kivotos::index

#pragma once
// Reading the index's file form record by record, without building rows: loading,
// searching straight from the file and merging all read through this.
#include <functional>
#include <string>
#include <string_view>

#include "invoice_index/index.hpp"
#include "invoice_index/index_table.hpp"

namespace kivotos::index {

// Reads the text that `read_more` appends to its buffer piece by piece (false when
// nothing more comes): byte-order mark optional, CR LF or LF, header by titles or keys.
// Calls `on_row` for every row in file order with its values trimmed (absent ones
// empty), as views valid only during that call. False when the text is not valid UTF-8
// (rows handed over before that point must then be discarded by the caller).
bool scan_index_stream(const std::function<bool(std::string&)>& read_more,
                       const std::function<void(const RowFields&)>& on_row);

// Strict UTF-8 check (no overlongs, surrogates or code points past U+10FFFF).
bool valid_utf8(std::string_view text);

}  // namespace kivotos::index

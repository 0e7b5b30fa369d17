#pragma once
// Reading the index's file form record by record, without building rows: loading,
// searching straight from the file and merging all read through this.
#include <cstdint>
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

// Where a row's record lies in the text (byte-order mark included), and whether its
// bytes are exactly those the file form writes for its values.
struct RecordSpan {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;  // line end included
    bool canonical = false;  // also false once an earlier part of the text was not, and
                             // always when the whole text's form is not asked for
};

// The same reading, with each row's record span. `whole_canonical` (when given) tells
// whether the whole text is in the written form: byte-order mark, standard header,
// every record as written, no blank lines.
bool scan_index_records(const std::function<bool(std::string&)>& read_more,
                        const std::function<void(const RowFields&, const RecordSpan&)>& on_row,
                        bool* whole_canonical);

}  // namespace kivotos::index

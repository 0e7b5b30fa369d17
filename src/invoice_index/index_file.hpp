#pragma once
// The file form of the index, whole or in pieces.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "invoice_index/index.hpp"
#include "invoice_index/record_scan.hpp"

namespace kivotos::index {

// The file form: BOM, ";" delimiter, CRLF, quoting only where needed, Greek header, a
// text that a spreadsheet would run as a formula behind a leading apostrophe
// (formula_guard.hpp).
std::string format_index(const std::vector<IndexRow>& rows);

// Reads the file form (BOM optional, CRLF or LF, header by titles or keys, the formula
// guard taken off). Nothing when the bytes are not valid UTF-8 or not valid CSV.
std::optional<std::vector<IndexRow>> parse_index(std::string_view bytes);

// Parses the text that `read_more` appends to its buffer piece by piece (it returns
// false when nothing more comes). Nothing when the text is not valid UTF-8.
// `size_hint`: the expected total size, to reserve room for the rows.
std::optional<std::vector<IndexRow>> parse_index_stream(const std::function<bool(std::string&)>& read_more,
                                                        std::size_t size_hint = 0);

// The row's values as views, by column number.
RowFields fields_of(const IndexRow& row);

// The file form piece by piece: byte-order mark and header, then one record per row.
void append_header(std::string& out);
void append_record(std::string& out, const RowFields& fields);

// The file form of the rows in the given order.
std::string format_index(const std::vector<const IndexRow*>& rows);

}  // namespace kivotos::index

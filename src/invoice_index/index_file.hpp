#pragma once
// Reading the index file in pieces (see index.hpp for the file form).
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "invoice_index/index.hpp"
#include "invoice_index/record_scan.hpp"

namespace kivotos::index {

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

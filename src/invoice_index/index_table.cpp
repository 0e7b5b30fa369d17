#include "invoice_index/index_table.hpp"

#include <limits>

namespace kivotos::index {

std::string_view IndexTable::field(std::size_t row, std::size_t column) const {
    const std::size_t i = row * COLUMN_COUNT + column;
    const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(text_).substr(begin, ends_[i] - begin);
}

IndexRow IndexTable::row(std::size_t row) const {
    IndexRow out;
    for (std::size_t c = 0; c < COLUMN_COUNT; ++c) out.field(c).assign(field(row, c));
    return out;
}

bool IndexTable::add(const RowFields& fields) {
    std::size_t size = 0;
    for (const auto& value : fields) size += value.size();
    if (text_.size() + size > std::numeric_limits<std::uint32_t>::max()) return false;
    for (const auto& value : fields) {
        text_.append(value);
        ends_.push_back(static_cast<std::uint32_t>(text_.size()));
    }
    return true;
}

bool IndexTable::add(const IndexRow& row) {
    RowFields fields;
    for (std::size_t c = 0; c < COLUMN_COUNT; ++c) fields[c] = row.field(c);
    return add(fields);
}

void IndexTable::reserve(std::size_t text_bytes, std::size_t rows) {
    text_.reserve(text_bytes);
    ends_.reserve(rows * COLUMN_COUNT);
}

void IndexTable::clear() {
    text_.clear();
    ends_.clear();
}

}  // namespace kivotos::index

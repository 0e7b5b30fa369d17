#include "invoice_index/index.hpp"
#include "invoice_index/text_trim.hpp"

namespace kivotos::index {

std::string& IndexRow::field(std::size_t column) {
    return const_cast<std::string&>(static_cast<const IndexRow&>(*this).field(column));
}

const std::string& IndexRow::field(std::size_t column) const {
    switch (column) {
        case 0:
            return mark;
        case 1:
            return kind;
        case 2:
            return date;
        case 3:
            return afm;
        case 4:
            return name;
        case 5:
            return type;
        case 6:
            return series;
        case 7:
            return aa;
        case 8:
            return net;
        case 9:
            return vat;
        case 10:
            return gross;
        default:
            return url;
    }
}

std::optional<std::size_t> column_of(std::string_view key) {
    for (std::size_t i = 0; i < COLUMNS.size(); ++i)
        if (COLUMNS[i] == key) return i;
    return std::nullopt;
}

IndexRow make_row(const std::vector<std::pair<std::string, std::string>>& values) {
    IndexRow row;
    for (const auto& [key, value] : values)
        if (auto column = column_of(key)) row.field(*column) = std::string(trim_ws(value));
    return row;
}

}  // namespace kivotos::index

#include "common/csv.hpp"

namespace kivotos {

std::vector<CsvRow> csv_parse(std::string_view text, char sep) {
    if (text.starts_with(UTF8_BOM)) text.remove_prefix(UTF8_BOM.size());
    std::vector<CsvRow> rows;
    CsvRow row;
    std::string field;
    bool in_quotes = false;
    bool row_has_content = false;  // anything seen on this row (a blank line is no row)

    auto end_field = [&] {
        row.push_back(std::move(field));
        field.clear();
    };
    auto end_row = [&] {
        if (row_has_content) {
            end_field();
            rows.push_back(std::move(row));
        }
        row.clear();
        field.clear();
        row_has_content = false;
    };

    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_quotes) {
            if (c == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    in_quotes = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == '"' && field.empty()) {
            // A quote opens a quoted field only at its start; elsewhere it is literal.
            in_quotes = true;
            row_has_content = true;
        } else if (c == sep) {
            end_field();
            row_has_content = true;
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            end_row();
        } else {
            field += c;
            row_has_content = true;
        }
    }
    end_row();
    return rows;
}

std::string csv_format_field(std::string_view field, char sep) {
    const bool needs_quotes =
        field.find_first_of(std::string{sep, '"', '\r', '\n'}) != std::string_view::npos;
    if (!needs_quotes) return std::string(field);
    std::string out = "\"";
    for (char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string csv_format_row(const CsvRow& row, char sep) {
    if (row.size() == 1 && row[0].empty()) return "\"\"\r\n";
    std::string out;
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (i) out += sep;
        out += csv_format_field(row[i], sep);
    }
    out += "\r\n";
    return out;
}

std::string csv_format(const std::vector<CsvRow>& rows, char sep, bool with_bom) {
    std::string out;
    if (with_bom) out += UTF8_BOM;
    for (const auto& row : rows) out += csv_format_row(row, sep);
    return out;
}

CsvTable csv_parse_table(std::string_view text, char sep) {
    CsvTable table;
    auto rows = csv_parse(text, sep);
    if (rows.empty()) return table;
    table.header = std::move(rows.front());
    table.records.reserve(rows.size() - 1);
    for (std::size_t r = 1; r < rows.size(); ++r) {
        std::map<std::string, std::string> record;
        for (std::size_t c = 0; c < table.header.size(); ++c) {
            if (table.header[c].empty()) continue;
            // The first column of a repeated name wins, as a reader by name would see it.
            record.emplace(table.header[c], c < rows[r].size() ? rows[r][c] : std::string());
        }
        table.records.push_back(std::move(record));
    }
    return table;
}

}  // namespace kivotos

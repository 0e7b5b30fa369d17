/*
 * Turns the structured index into CSV bytes and back. TITLES ties the two directions together: its
 * order is the written column order, and its positions are the column numbers given to the formula
 * guard. Reading finds the columns by title first and then takes each value through that mapping.
 */
#include "invoice_index/structured_index_file.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "common/csv.hpp"
#include "common/utf8.hpp"
#include "invoice_index/formula_guard.hpp"
#include "invoice_index/text_trim.hpp"

namespace kivotos::index {
namespace {

// MARK must stay at position 0, which the parser requires and uses as the key.
constexpr std::array<std::string_view, 4> TITLES = {"MARK", "Μορφή", "PDF", "Γραμμές"};

}  // namespace

std::optional<StructuredIndex> parse_structured_index(std::string_view bytes) {
    if (!is_valid_utf8(bytes)) return std::nullopt;
    const std::vector<CsvRow> records = csv_parse(bytes, DELIM);
    StructuredIndex rows;
    // Text without records gives an empty index, whereas a header without MARK gives nothing at
    // all.
    if (records.empty()) return rows;
    // Columns by their titles, so that a file a spreadsheet re-saved in another order reads.
    std::array<std::optional<std::size_t>, TITLES.size()> at;
    // For a file headed PDF;MARK, at[0] is 1 and at[2] is 0, while the other two stay unset. Of
    // two columns with the same title the last counts.
    for (std::size_t i = 0; i < records.front().size(); ++i)
        for (std::size_t c = 0; c < TITLES.size(); ++c)
            if (trim_ws(records.front()[i]) == TITLES[c]) at[c] = i;
    if (!at[0]) return std::nullopt;
    auto value = [&](const CsvRow& record, std::size_t c) {
        // A missing column or a record shorter than the header reads as an empty value.
        if (!at[c] || *at[c] >= record.size()) return std::string();
        // The guard gets c, the column's place in TITLES, not its place in this file, to agree
        // with the number used when writing.
        return std::string(unguarded(c, trim_ws(record[*at[c]])));
    };
    for (std::size_t r = 1; r < records.size(); ++r) {
        const std::string mark = value(records[r], 0);
        if (mark.empty()) continue;
        rows[mark] = StructuredEntry{value(records[r], 1), value(records[r], 2), value(records[r], 3)};
    }
    return rows;
}

std::string format_structured_index(const StructuredIndex& rows) {
    // Sorts pointers, so the entries are not copied. MARKs compare as text, so "10" comes before
    // "9"; the fixed order gives equal indexes the same bytes.
    std::vector<const StructuredIndex::value_type*> sorted;
    sorted.reserve(rows.size());
    for (const auto& row : rows) sorted.push_back(&row);
    std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    auto record = [](const std::array<std::string_view, TITLES.size()>& values) {
        CsvRow row;
        for (std::size_t c = 0; c < values.size(); ++c) {
            std::string guarded;
            append_guarded(guarded, c, values[c]);
            row.push_back(std::move(guarded));
        }
        return csv_format_row(row, DELIM);
    };
    std::string out(UTF8_BOM);
    out += record(TITLES);
    for (const auto* row : sorted)
        out += record({row->first, row->second.form, row->second.pdf, row->second.lines});
    return out;
}

}  // namespace kivotos::index

// The file form of the index: UTF-8 with a byte-order mark, ";" between fields, CR LF
// line ends, quotes only where a field needs them, a text that a spreadsheet would run
// as a formula behind the guard of formula_guard. The records themselves are read by
// record_scan.
#include <functional>
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "common/csv.hpp"
#include "invoice_index/formula_guard.hpp"
#include "invoice_index/index.hpp"
#include "invoice_index/index_file.hpp"
#include "invoice_index/record_scan.hpp"

namespace kivotos::index {
namespace {

bool needs_quotes(std::string_view field) {
    std::size_t i = 0;
#if defined(__SSE2__) || defined(_M_X64)
    // Sixteen bytes at a time: a link of a few hundred characters is common.
    const __m128i delim = _mm_set1_epi8(DELIM), quote = _mm_set1_epi8('"'), cr = _mm_set1_epi8('\r'),
                  lf = _mm_set1_epi8('\n');
    for (; i + 16 <= field.size(); i += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(field.data() + i));
        const __m128i hit =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, delim), _mm_cmpeq_epi8(chunk, quote)),
                         _mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, lf)));
        if (_mm_movemask_epi8(hit) != 0) return true;
    }
#endif
    for (; i < field.size(); ++i) {
        const char c = field[i];
        if (c == DELIM || c == '"' || c == '\r' || c == '\n') return true;
    }
    return false;
}

void append_field(std::string& out, std::string_view field) {
    if (!needs_quotes(field)) {
        out.append(field);
        return;
    }
    out += '"';
    for (char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

// A value behind the formula guard where it needs one; the guard is part of the field.
void append_value(std::string& out, std::size_t column, std::string_view value) {
    if (!needs_guard(column, value)) {
        append_field(out, value);
        return;
    }
    std::string guarded;
    guarded.reserve(value.size() + 1);
    append_guarded(guarded, column, value);
    append_field(out, guarded);
}

}  // namespace

std::optional<std::vector<IndexRow>> parse_index_stream(const std::function<bool(std::string&)>& read_more,
                                                        std::size_t size_hint) {
    std::vector<IndexRow> rows;
    if (size_hint) rows.reserve(size_hint / 256 + 1);
    const bool decoded = scan_index_stream(read_more, [&](const RowFields& fields) {
        IndexRow& row = rows.emplace_back();
        for (std::size_t c = 0; c < COLUMN_COUNT; ++c) row.field(c).assign(fields[c]);
    });
    if (!decoded) return std::nullopt;
    return rows;
}

std::optional<std::vector<IndexRow>> parse_index(std::string_view bytes) {
    bool given = false;
    return parse_index_stream(
        [&](std::string& buffer) {
            if (given) return false;
            given = true;
            buffer.append(bytes);
            return true;
        },
        bytes.size());
}

RowFields fields_of(const IndexRow& row) {
    RowFields fields;
    for (std::size_t c = 0; c < COLUMN_COUNT; ++c) fields[c] = row.field(c);
    return fields;
}

void append_header(std::string& out) {
    out.append(UTF8_BOM);
    for (std::size_t c = 0; c < COLUMN_COUNT; ++c) {
        if (c) out += DELIM;
        append_field(out, HEADERS_GR[c]);
    }
    out += "\r\n";
}

void append_record(std::string& out, const RowFields& fields) {
    for (std::size_t c = 0; c < COLUMN_COUNT; ++c) {
        if (c) out += DELIM;
        append_value(out, c, fields[c]);
    }
    out += "\r\n";
}

std::string format_index(const std::vector<const IndexRow*>& rows) {
    std::size_t size = UTF8_BOM.size() + 200;
    for (const IndexRow* row : rows)
        for (std::size_t c = 0; c < COLUMN_COUNT; ++c) size += row->field(c).size() + 3;
    std::string out;
    out.reserve(size);
    append_header(out);
    for (const IndexRow* row : rows) append_record(out, fields_of(*row));
    return out;
}

std::string format_index(const std::vector<IndexRow>& rows) {
    std::vector<const IndexRow*> pointers;
    pointers.reserve(rows.size());
    for (const auto& row : rows) pointers.push_back(&row);
    return format_index(pointers);
}

}  // namespace kivotos::index

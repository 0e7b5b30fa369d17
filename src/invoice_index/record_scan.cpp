// The index's file form, read record by record. Written for an index of a hundred
// thousand rows: fields are handed over as views into the read buffer, and every byte
// is looked at a word at a time where it can be.
#include "invoice_index/record_scan.hpp"

#include <cstdint>
#include <cstring>
#include <vector>
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#ifdef _MSC_VER
#include <intrin.h>
#endif
#endif

#include "common/csv.hpp"
#include "common/utf8.hpp"
#include "invoice_index/formula_guard.hpp"
#include "invoice_index/text_trim.hpp"

namespace kivotos::index {
namespace {

constexpr std::size_t NO_COLUMN = COLUMN_COUNT;

#if defined(__SSE2__) || defined(_M_X64)
#define KIVOTOS_INDEX_SSE2 1
int first_bit(int mask) {
#ifdef _MSC_VER
    unsigned long index;
    _BitScanForward(&index, static_cast<unsigned long>(mask));
    return static_cast<int>(index);
#else
    return __builtin_ctz(static_cast<unsigned>(mask));
#endif
}
#else
// Without SSE2 the same work is done eight bytes at a time in a 64-bit word.
constexpr std::uint64_t ONES = 0x0101010101010101ULL;
constexpr std::uint64_t HIGHS = 0x8080808080808080ULL;

std::uint64_t load_word(const unsigned char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
}
#endif

// Column of a header cell: a Greek title, else the cell's own text as a key.
std::size_t header_column(std::string_view cell) {
    cell = trim_ws(cell);
    for (std::size_t i = 0; i < COLUMN_COUNT; ++i)
        if (HEADERS_GR[i] == cell) return i;
    if (auto column = column_of(cell)) return *column;
    return NO_COLUMN;
}

// Where a field's text is: in the read buffer, or (quoted fields, whose doubled quotes
// are undone) in the reader's scratch text.
struct Cell {
    const char* data = nullptr;  // null: in the scratch text, from `offset`
    std::size_t offset = 0;
    std::size_t size = 0;
    bool text_after_quote = false;  // a quoted field with bare text after its closing quote
};

// Reads records the way the common spreadsheet dialect does: a field that starts with
// a quote runs to the matching quote (doubled quotes stand for one); text after that
// closing quote, or a quote inside a bare field, is kept as it is; a record ends at
// CR LF, LF or CR outside quotes; an empty line is no record.
// The text arrives in pieces, so a large index never has to sit in memory whole: a
// record cut by the end of the buffered text is read again once more text is there.
class RecordReader {
public:
    enum class Step { record, blank, need_more, end };

    // `text`: the buffered text from the start of the next record; `at_eof`: nothing
    // follows it. Fills `cells` with the record's fields in order.
    Step next(std::string_view text, bool at_eof, std::vector<Cell>& cells) {
        s_ = text;
        eof_ = at_eof;
        pos_ = 0;
        cells.clear();
        scratch_.clear();
        apostrophe_start_ = false;
        if (s_.empty()) return eof_ ? Step::end : Step::need_more;
        if (s_[0] == '\n' || s_[0] == '\r') return skip_line_end() ? Step::blank : Step::need_more;
        for (;;) {
            if (pos_ < s_.size() && s_[pos_] == '"') {
                const std::size_t start = scratch_.size();
                ++pos_;
                bool text_after = false;
                if (!read_quoted(text_after)) return Step::need_more;
                apostrophe_start_ |= scratch_.size() > start && scratch_[start] == '\'';
                cells.push_back({nullptr, start, scratch_.size() - start, text_after});
            } else {
                const std::size_t start = pos_;
                pos_ = bare_field_end(pos_);
                if (pos_ >= s_.size() && !eof_) return Step::need_more;
                apostrophe_start_ |= pos_ > start && s_[start] == '\'';
                cells.push_back({s_.data() + start, 0, pos_ - start});
            }
            if (pos_ >= s_.size()) return Step::record;  // last record without a line end
            if (s_[pos_] == DELIM) {
                ++pos_;
                if (pos_ >= s_.size()) {
                    if (!eof_) return Step::need_more;
                    cells.push_back({s_.data() + pos_, 0, 0});  // a trailing ";" ends with an empty field
                    return Step::record;
                }
                continue;
            }
            return skip_line_end() ? Step::record : Step::need_more;
        }
    }

    std::string_view text_of(const Cell& cell) const {
        return cell.data ? std::string_view(cell.data, cell.size)
                         : std::string_view(scratch_).substr(cell.offset, cell.size);
    }

    // Bytes taken by the last record or blank line.
    std::size_t consumed() const { return pos_; }

    // Whether a field of the last record begins with an apostrophe, which the formula
    // guard may have put there; most records have none, and their fields need no look.
    bool apostrophe_start() const { return apostrophe_start_; }

private:
    // The first ";", CR or LF at or after `from` (or the end), many bytes at a time.
    std::size_t bare_field_end(std::size_t from) const {
        const auto* p = reinterpret_cast<const unsigned char*>(s_.data());
        std::size_t i = from;
#ifdef KIVOTOS_INDEX_SSE2
        const __m128i delim = _mm_set1_epi8(DELIM), lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
        while (i + 16 <= s_.size()) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const __m128i hit =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, delim), _mm_cmpeq_epi8(chunk, lf)),
                             _mm_cmpeq_epi8(chunk, cr));
            if (const int mask = _mm_movemask_epi8(hit)) return i + static_cast<std::size_t>(first_bit(mask));
            i += 16;
        }
#else
        auto has_byte = [](std::uint64_t word, unsigned char b) {
            const std::uint64_t x = word ^ (ONES * b);
            return (x - ONES) & ~x & HIGHS;
        };
        while (i + 8 <= s_.size()) {
            const std::uint64_t word = load_word(p + i);
            if (has_byte(word, static_cast<unsigned char>(DELIM)) | has_byte(word, '\n') |
                has_byte(word, '\r'))
                break;
            i += 8;
        }
#endif
        while (i < s_.size()) {
            const char c = s_[i];
            if (c == DELIM || c == '\n' || c == '\r') break;
            ++i;
        }
        return i;
    }

    // After the opening quote: the quoted part, then any bare text up to the field's end.
    bool read_quoted(bool& text_after) {
        for (;;) {
            const std::size_t quote = s_.find('"', pos_);
            if (quote == std::string_view::npos) {
                if (!eof_) return false;
                scratch_.append(s_.substr(pos_));  // unterminated at the end: the rest is the field
                pos_ = s_.size();
                return true;
            }
            scratch_.append(s_.substr(pos_, quote - pos_));
            pos_ = quote + 1;
            if (pos_ >= s_.size() && !eof_) return false;
            if (pos_ < s_.size() && s_[pos_] == '"') {
                scratch_ += '"';
                ++pos_;
                continue;
            }
            break;
        }
        while (pos_ < s_.size()) {
            const char c = s_[pos_];
            if (c == DELIM || c == '\n' || c == '\r') return true;
            scratch_ += c;
            text_after = true;
            ++pos_;
        }
        return eof_;
    }

    // Steps over CR LF, LF or CR; false when a CR ends the buffered text (an LF may follow).
    bool skip_line_end() {
        if (s_[pos_] == '\r') {
            ++pos_;
            if (pos_ >= s_.size()) return eof_;
            if (s_[pos_] == '\n') ++pos_;
        } else {
            ++pos_;
        }
        return true;
    }

    std::string_view s_;
    bool eof_ = false;
    std::size_t pos_ = 0;
    std::string scratch_;
    bool apostrophe_start_ = false;
};

// The header line the file form writes (the byte-order mark aside).
const std::string& standard_header_line() {
    static const std::string line = [] {
        std::string out;
        for (std::size_t c = 0; c < COLUMN_COUNT; ++c) {
            if (c) out += DELIM;
            out += HEADERS_GR[c];
        }
        return out + "\r\n";
    }();
    return line;
}

bool needs_quotes(std::string_view value) {
    return value.find_first_of(std::string_view(";\"\r\n", 4)) != std::string_view::npos;
}

// Whether a record's bytes are exactly what the file form writes for its values: all
// twelve fields, nothing to trim, the formula guard exactly where needed, quotes exactly
// where needed, CR LF at the end. (The header is known to be the standard one when this
// is asked, so cells stand in column order.)
bool written_form(std::string_view raw, const std::vector<Cell>& cells, const RecordReader& reader) {
    if (cells.size() != COLUMN_COUNT || raw.size() < 2 || raw.substr(raw.size() - 2) != "\r\n") return false;
    const bool any_quote = raw.find('"') != std::string_view::npos;
    for (std::size_t column = 0; column < COLUMN_COUNT; ++column) {
        const Cell& cell = cells[column];
        const std::string_view text = reader.text_of(cell);
        if (trim_ws(text).size() != text.size() || !guarded_as_written(column, text)) return false;
        if (!any_quote) continue;
        if (cell.data == nullptr) {
            if (cell.text_after_quote || !needs_quotes(text)) return false;
        } else if (text.find('"') != std::string_view::npos) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool scan_index_records(const std::function<bool(std::string&)>& read_more,
                        const std::function<void(const RowFields&, const RecordSpan&)>& on_row,
                        bool* whole_canonical) {
    std::string buffer;
    std::size_t pos = 0;        // start of the next record in `buffer`
    std::uint64_t dropped = 0;  // bytes of the text before `buffer`
    bool eof = false;

    // Drops what has been read and appends the next piece.
    auto refill = [&]() {
        if (eof) return;
        buffer.erase(0, pos);
        dropped += pos;
        pos = 0;
        if (!read_more(buffer)) eof = true;
    };
    // The byte-order mark is optional; it can only be judged once three bytes are there.
    while (!eof && buffer.size() < UTF8_BOM.size()) refill();
    const bool had_bom = std::string_view(buffer).substr(0, UTF8_BOM.size()) == UTF8_BOM;
    if (had_bom) pos = UTF8_BOM.size();
    // Judging the form costs a little per record; only merges ask for it.
    bool canonical = had_bom && whole_canonical != nullptr;

    RecordReader reader;
    std::vector<Cell> cells;
    std::vector<std::size_t> header;
    bool have_header = false;
    RowFields fields;
    for (;;) {
        const auto step = reader.next(std::string_view(buffer).substr(pos), eof, cells);
        if (step == RecordReader::Step::end) break;
        if (step == RecordReader::Step::need_more) {  // read the record again with more text
            refill();
            continue;
        }
        // Records end at an ASCII byte (or at the very end), so checking the encoding
        // record by record checks every byte exactly once.
        const std::string_view raw = std::string_view(buffer).substr(pos, reader.consumed());
        if (!is_valid_utf8(raw)) return false;
        const RecordSpan span{dropped + pos, raw.size(), false};
        pos += reader.consumed();
        if (!have_header) {  // an empty first line is a header without names
            if (step == RecordReader::Step::record)
                for (const Cell& cell : cells) header.push_back(header_column(reader.text_of(cell)));
            have_header = true;
            canonical = canonical && raw == standard_header_line();
            continue;
        }
        if (step == RecordReader::Step::blank) {
            canonical = false;
            continue;
        }
        fields.fill(std::string_view());
        const std::size_t n = cells.size() < header.size() ? cells.size() : header.size();
        for (std::size_t i = 0; i < n; ++i)  // a name given twice: the later column wins
            if (header[i] != NO_COLUMN) fields[header[i]] = trim_ws(reader.text_of(cells[i]));
        if (reader.apostrophe_start())  // the formula guard comes off a field that begins with it
            for (std::size_t i = 0; i < n; ++i)
                if (header[i] != NO_COLUMN && reader.text_of(cells[i]).starts_with('\''))
                    fields[header[i]] = unguarded(header[i], fields[header[i]]);
        RecordSpan row_span = span;
        // Only judged while the whole text can still be in the written form.
        row_span.canonical = canonical && written_form(raw, cells, reader);
        canonical = row_span.canonical;
        on_row(fields, row_span);
    }
    if (whole_canonical) *whole_canonical = canonical;
    return true;
}

bool scan_index_stream(const std::function<bool(std::string&)>& read_more,
                       const std::function<void(const RowFields&)>& on_row) {
    return scan_index_records(
        read_more, [&](const RowFields& fields, const RecordSpan&) { on_row(fields); }, nullptr);
}

}  // namespace kivotos::index

// The file form of the index: UTF-8 with a byte-order mark, ";" between fields, CR LF
// line ends, quotes only where a field needs them. Reading is written for an index of
// a hundred thousand rows: fields go straight into their rows, without an
// intermediate table.
#include <cstdint>
#include <cstring>
#include <functional>

#include "common/csv.hpp"
#include "invoice_index/index.hpp"
#include "invoice_index/index_file.hpp"
#include "invoice_index/text_trim.hpp"

namespace kivotos::index {
namespace {

constexpr std::size_t NO_COLUMN = COLUMN_COUNT;

// Strict UTF-8 check (no overlongs, surrogates or code points past U+10FFFF), with
// runs of ASCII taken eight bytes at a time.
bool valid_utf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        if (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                p += 8;
                continue;
            }
        }
        const unsigned char b0 = *p;
        if (b0 < 0x80) {
            ++p;
            continue;
        }
        auto cont = [&](std::ptrdiff_t k) { return end - p > k && (p[k] & 0xC0) == 0x80; };
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            if (!cont(1)) return false;
            p += 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            if (!cont(1) || !cont(2)) return false;
            if (b0 == 0xE0 && p[1] < 0xA0) return false;
            if (b0 == 0xED && p[1] > 0x9F) return false;
            p += 3;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            if (!cont(1) || !cont(2) || !cont(3)) return false;
            if (b0 == 0xF0 && p[1] < 0x90) return false;
            if (b0 == 0xF4 && p[1] > 0x8F) return false;
            p += 4;
        } else {
            return false;
        }
    }
    return true;
}

// Column of a header cell: a Greek title, else the cell's own text as a key.
std::size_t header_column(std::string_view cell) {
    cell = trim_ws(cell);
    for (std::size_t i = 0; i < COLUMN_COUNT; ++i)
        if (HEADERS_GR[i] == cell) return i;
    if (auto column = column_of(cell)) return *column;
    return NO_COLUMN;
}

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
    // follows it. Calls on_field(column_number, text) for each field of the record.
    template <typename OnField>
    Step next(std::string_view text, bool at_eof, OnField&& on_field) {
        s_ = text;
        eof_ = at_eof;
        pos_ = 0;
        if (s_.empty()) return eof_ ? Step::end : Step::need_more;
        if (s_[0] == '\n' || s_[0] == '\r') return skip_line_end() ? Step::blank : Step::need_more;
        std::size_t column = 0;
        for (;;) {
            if (pos_ < s_.size() && s_[pos_] == '"') {
                scratch_.clear();
                ++pos_;
                if (!read_quoted()) return Step::need_more;
                on_field(column, std::string_view(scratch_));
            } else {
                const std::size_t start = pos_;
                pos_ = bare_field_end(pos_);
                if (pos_ >= s_.size() && !eof_) return Step::need_more;
                on_field(column, s_.substr(start, pos_ - start));
            }
            if (pos_ >= s_.size()) return Step::record;  // last record without a line end
            if (s_[pos_] == DELIM) {
                ++pos_;
                ++column;
                if (pos_ >= s_.size()) {
                    if (!eof_) return Step::need_more;
                    on_field(column, std::string_view());  // a trailing ";" ends with an empty field
                    return Step::record;
                }
                continue;
            }
            return skip_line_end() ? Step::record : Step::need_more;
        }
    }

    // The first ";", CR or LF at or after `from` (or the end), eight bytes at a time.
    std::size_t bare_field_end(std::size_t from) const {
        constexpr std::uint64_t ONES = 0x0101010101010101ULL;
        constexpr std::uint64_t HIGHS = 0x8080808080808080ULL;
        auto has_byte = [](std::uint64_t word, unsigned char b) {
            const std::uint64_t x = word ^ (ONES * b);
            return (x - ONES) & ~x & HIGHS;
        };
        std::size_t i = from;
        while (i + 8 <= s_.size()) {
            std::uint64_t word;
            std::memcpy(&word, s_.data() + i, 8);
            if (has_byte(word, static_cast<unsigned char>(DELIM)) | has_byte(word, '\n') | has_byte(word, '\r')) break;
            i += 8;
        }
        while (i < s_.size()) {
            const char c = s_[i];
            if (c == DELIM || c == '\n' || c == '\r') break;
            ++i;
        }
        return i;
    }

    // Bytes taken by the last record or blank line.
    std::size_t consumed() const { return pos_; }

private:
    // After the opening quote: the quoted part, then any bare text up to the field's end.
    bool read_quoted() {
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
};

bool needs_quotes(std::string_view field) {
    for (char c : field)
        if (c == DELIM || c == '"' || c == '\r' || c == '\n') return true;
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

}  // namespace

std::optional<std::vector<IndexRow>> parse_index_stream(const std::function<bool(std::string&)>& read_more,
                                                        std::size_t size_hint) {
    std::string buffer;
    std::size_t pos = 0;  // start of the next record in `buffer`
    bool eof = false;

    // Drops what has been read and appends the next piece.
    auto refill = [&]() {
        if (eof) return;
        buffer.erase(0, pos);
        pos = 0;
        if (!read_more(buffer)) eof = true;
    };
    // The byte-order mark is optional; it can only be judged once three bytes are there.
    while (!eof && buffer.size() < UTF8_BOM.size()) refill();
    if (std::string_view(buffer).substr(0, UTF8_BOM.size()) == UTF8_BOM) buffer.erase(0, UTF8_BOM.size());

    RecordReader reader;
    std::vector<std::size_t> header;
    bool have_header = false;
    std::vector<IndexRow> rows;
    if (size_hint) rows.reserve(size_hint / 256 + 1);
    // Rows are filled in place: building each one aside and moving it in costs more
    // than the parse itself for a large index.
    std::vector<std::size_t> header_cells;
    bool slot = false;  // rows.back() is the row being read, not yet taken
    for (;;) {
        if (have_header && !slot) {
            rows.emplace_back();
            slot = true;
        }
        IndexRow* row = slot ? &rows.back() : nullptr;
        const auto step = reader.next(std::string_view(buffer).substr(pos), eof, [&](std::size_t position, std::string_view cell) {
            if (!row) {
                header_cells.push_back(header_column(cell));
            } else if (position < header.size() && header[position] != NO_COLUMN) {
                row->field(header[position]).assign(trim_ws(cell));
            }
        });
        if (step == RecordReader::Step::end) break;
        if (step == RecordReader::Step::need_more) {  // read the record again with more text
            if (row) *row = IndexRow{};
            header_cells.clear();
            refill();
            continue;
        }
        // Records end at an ASCII byte (or at the very end), so checking the encoding
        // record by record checks every byte exactly once.
        if (!valid_utf8(std::string_view(buffer).substr(pos, reader.consumed()))) return std::nullopt;
        pos += reader.consumed();
        if (!have_header) {
            header = std::move(header_cells);  // an empty first line is a header without names
            have_header = true;
        } else if (step == RecordReader::Step::record) {
            slot = false;
        }
    }
    if (slot) rows.pop_back();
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

std::string format_index(const std::vector<const IndexRow*>& rows) {
    std::size_t size = UTF8_BOM.size() + 200;
    for (const IndexRow* row : rows)
        for (std::size_t c = 0; c < COLUMN_COUNT; ++c) size += row->field(c).size() + 3;
    std::string out;
    out.reserve(size);
    out.append(UTF8_BOM);
    for (std::size_t c = 0; c < COLUMN_COUNT; ++c) {
        if (c) out += DELIM;
        append_field(out, HEADERS_GR[c]);
    }
    out += "\r\n";
    for (const IndexRow* row : rows) {
        for (std::size_t c = 0; c < COLUMN_COUNT; ++c) {
            if (c) out += DELIM;
            append_field(out, row->field(c));
        }
        out += "\r\n";
    }
    return out;
}

std::string format_index(const std::vector<IndexRow>& rows) {
    std::vector<const IndexRow*> pointers;
    pointers.reserve(rows.size());
    for (const auto& row : rows) pointers.push_back(&row);
    return format_index(pointers);
}

}  // namespace kivotos::index

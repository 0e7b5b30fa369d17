#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "invoice_index/index.hpp"
#include "invoice_index/index_file.hpp"
#include "invoice_index/record_scan.hpp"

// ΕΥΡΕΤΗΡΙΟ.csv as anybody may have left it: whatever the bytes, the reader returns rows
// or nothing; what the writer makes of those rows is read back as the same rows (the
// formula guard and the quoting undone exactly), counts as the written form, and reads
// the same when it arrives in small pieces.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kivotos::index;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto rows = parse_index(bytes);
    if (!rows) return 0;

    const std::string written = format_index(*rows);
    const auto again = parse_index(written);
    if (!again || *again != *rows) __builtin_trap();
    if (format_index(*again) != written) __builtin_trap();

    bool canonical = false;
    bool given = false;
    const bool read = scan_index_records(
        [&](std::string& buffer) {
            if (given) return false;
            given = true;
            buffer.append(written);
            return true;
        },
        [](const RowFields&, const RecordSpan& span) {
            if (!span.canonical) __builtin_trap();
        },
        &canonical);
    if (!read || !canonical) __builtin_trap();

    std::size_t offset = 0;
    const std::size_t piece = 1 + size % 7;
    const auto pieces = parse_index_stream([&](std::string& buffer) {
        if (offset >= bytes.size()) return false;
        buffer.append(bytes.substr(offset, piece));
        offset += piece;
        return true;
    });
    if (!pieces || *pieces != *rows) __builtin_trap();
    return 0;
}

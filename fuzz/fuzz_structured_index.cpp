#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "invoice_index/structured_index_file.hpp"

// ΕΥΡΕΤΗΡΙΟ_XML.csv as a spreadsheet or anybody may have left it: whatever the bytes,
// the reader returns rows or nothing; what the writer makes of those rows is read back
// as the same rows (the formula guard and the quoting undone exactly) and written again
// the same, so a merge never changes what it did not touch.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kivotos::index;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto rows = parse_structured_index(bytes);
    if (!rows) return 0;
    for (const auto& [mark, entry] : *rows)
        if (mark.empty()) __builtin_trap();

    const std::string written = format_structured_index(*rows);
    const auto again = parse_structured_index(written);
    if (!again || *again != *rows) __builtin_trap();
    if (format_structured_index(*again) != written) __builtin_trap();
    return 0;
}

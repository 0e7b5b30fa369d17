#pragma once
// The bytes of ΕΥΡΕΤΗΡΙΟ_XML.csv and its rows, both ways, with no file in between
// (structured_index.hpp reads, merges and writes the file).
#include <optional>
#include <string>
#include <string_view>

#include "invoice_index/index.hpp"

namespace kivotos::index {

// The PDF column's values.
inline constexpr std::string_view PDF_MADE_FROM_XML = "φτιαγμένο από το XML";
inline constexpr std::string_view PDF_FROM_PROVIDER = "του παρόχου";

struct StructuredEntry {
    std::string form;   // "EN16931" or "myDATA"
    std::string pdf;    // PDF_MADE_FROM_XML, PDF_FROM_PROVIDER, or empty: not known
    std::string lines;  // the lines' descriptions, joined by " | "
    bool made_pdf() const { return pdf == PDF_MADE_FROM_XML; }
    bool operator==(const StructuredEntry&) const = default;
};

// The file's form: BOM, ";" delimiter, CRLF line ends, the header MARK;Μορφή;PDF;Γραμμές, rows by
// MARK, a text a spreadsheet would run as a formula behind the index's guard.
std::string format_structured_index(const StructuredIndex& rows);
// Reads it (BOM optional, any line end, columns by their titles, the guard taken off,
// rows without a MARK dropped, of two rows of one MARK the later). Nothing when the
// bytes are not UTF-8 or have no MARK column.
std::optional<StructuredIndex> parse_structured_index(std::string_view bytes);

}  // namespace kivotos::index

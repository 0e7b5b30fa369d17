#pragma once
// What the documents' structured e-invoices (<MARK>.xml) add to the index and its twelve
// columns have no place for: the form filed, whether the PDF beside it was made from it,
// and the descriptions of its lines, which the search also looks in. A file of its own
// beside ΕΥΡΕΤΗΡΙΟ.csv, one row per document that has a structured form, so that the
// index keeps the form older versions and spreadsheets read, and a merge of it never
// drops what it does not know. Derived data, like the index: rebuilt from the .xml files.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "invoice_index/index.hpp"

namespace kivotos::index {

inline constexpr std::string_view STRUCTURED_INDEX_FILENAME = "ΕΥΡΕΤΗΡΙΟ_XML.csv";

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

struct StructuredRow {
    std::string mark;
    StructuredEntry entry;
};

std::filesystem::path structured_index_path(const std::filesystem::path& client_folder);

// The file's rows; empty when it is missing, unreadable or not in its form.
StructuredIndex load_structured_index(const std::filesystem::path& client_folder);

// Merges rows into the file (by MARK; an empty incoming value never clears a stored
// one), sorted by MARK, written atomically under a lock of its own beside it. A file
// that is not in its form is replaced (it is derived data); one that cannot be read is
// an error, and nothing is written. Rows without a MARK are dropped; when none is left
// the file is not touched.
MergeResult merge_structured_index(const std::filesystem::path& client_folder,
                                   const std::vector<StructuredRow>& incoming,
                                   const MergeOptions& options = {});

}  // namespace kivotos::index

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
#include "invoice_index/structured_index_file.hpp"

namespace kivotos::index {

inline constexpr std::string_view STRUCTURED_INDEX_FILENAME = "ΕΥΡΕΤΗΡΙΟ_XML.csv";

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

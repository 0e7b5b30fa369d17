#pragma once
// What a document's structured e-invoice gives the client's index: the columns myDATA's
// answer left empty, and its row of ΕΥΡΕΤΗΡΙΟ_XML.csv (the form, whether the PDF was
// made from it, the lines' descriptions that the search looks in).
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "einvoice/structured_document.hpp"
#include "invoice_index/index.hpp"
#include "invoice_index/structured_index.hpp"

namespace kivotos::download {

// The bytes of one document's line descriptions kept for the search, at most (a document
// of thousands of lines would otherwise make the file as large as the documents).
inline constexpr std::size_t LINE_TEXT_BYTES = 8000;

// Fills each column that is empty from the document: the issuer's ΑΦΜ and name, the
// type, series and number, the net, VAT and gross amounts. What myDATA gave stays; the
// date stays myDATA's, since it names the PDF's month folder.
void fill_from_structured(index::IndexRow& row, const einvoice::Document& document);

// For forms had after their document's pass (the retry of forms for later): the rows
// that fill what the stored index rows of those documents still lack. Each holds only
// the MARK, the kind, the date and the columns that were empty in `stored` (a merge never clears
// a value with an empty one), so what another writer put there meanwhile stays. A
// document without a stored row, or with nothing to fill, gives no row.
std::vector<index::IndexRow> rows_filling_stored(
    const std::vector<index::IndexRow>& stored,
    const std::vector<std::pair<std::string, einvoice::Document>>& documents);

// The document's row of ΕΥΡΕΤΗΡΙΟ_XML.csv: its distinct line descriptions in their
// order, joined by " | " and cut at LINE_TEXT_BYTES (never inside a character).
index::StructuredRow structured_row(const std::string& mark, const einvoice::Document& document,
                                    bool pdf_made_from_it);

// Merges the rows into the client's ΕΥΡΕΤΗΡΙΟ_XML.csv; a failure is a warning line (the
// file is a search aid), never thrown. Whether the file now holds them.
bool update_structured_index(const std::filesystem::path& base_dir, const std::string& client_name,
                             const std::vector<index::StructuredRow>& rows,
                             const std::function<void(std::string_view)>& log_fn = {});

}  // namespace kivotos::download

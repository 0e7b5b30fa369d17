#pragma once
// The search tab's work without widgets: the search itself, its texts, the index-build
// options and the export workbook.
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/result.hpp"
#include "download_invoices/workbook_file.hpp"
#include "invoice_index/index.hpp"
#include "invoice_index/index_table.hpp"

namespace kivotos::app {

using MadeFromXml = std::unordered_set<std::string>;

struct SearchOutcome {
    enum class Status { ok, no_index, bad_dates, unreadable };
    Status status = Status::ok;
    std::size_t total = 0;  // rows in the index
    std::string error;      // the system's cause when unreadable
    // The MARKs whose PDF was made from their structured e-invoice (the client's
    // ΕΥΡΕΤΗΡΙΟ_XML.csv), for the PDF column.
    MadeFromXml made_from_xml;
};

// Reads the client's index and keeps the rows that pass the filters in `hits` (emptied
// first, its memory reused); empty date texts set no bound. The text is also looked for
// in the lines of the documents' structured e-invoices. An index that cannot be
// read, or has no rows, is reported before dates that cannot be read.
SearchOutcome search_client_index(const std::filesystem::path& client_dir, const std::string& from_text,
                                  const std::string& to_text, const std::string& afm, const std::string& text,
                                  index::IndexTable& hits);

// Column texts of a hit.
std::string display_name(std::string_view name);  // "&amp;" -> "&", "—" when empty
std::string series_and_number(std::string_view series, std::string_view aa);

// The period worker's options for an index-only build, or the error text.
struct IndexBuildRequest {
    std::vector<std::string> options;
    std::string error;
};
IndexBuildRequest index_build_options(const std::string& client, const std::string& from_text,
                                      const std::string& to_text);

// "ΑΝΑΖΗΤΗΣΗ_{client}_{YYYY-MM-DD_HHMM}.xlsx", the characters a file name cannot hold
// replaced by '_'.
std::string export_file_name(const std::string& client, std::chrono::system_clock::time_point now);

// The PDF column's text: "✔" when the file is there ("✔*" when it was made from the
// structured e-invoice), else "—"; the export's "ΝΑΙ", "ΝΑΙ (από XML)" or "ΟΧΙ".
std::string pdf_mark(bool exists, bool made_from_xml);
std::string pdf_export_text(bool exists, bool made_from_xml);

// Writes the export workbook, as every workbook is saved (workbook_file.hpp).
download::WorkbookSave write_search_export(const std::filesystem::path& file,
                                           const std::vector<index::IndexRow>& rows,
                                           const std::filesystem::path& client_dir,
                                           const MadeFromXml& made_from_xml = {});
download::WorkbookSave write_search_export(const std::filesystem::path& file, const index::IndexTable& rows,
                                           const std::filesystem::path& client_dir,
                                           const MadeFromXml& made_from_xml = {});

// The status line's error when the export could not be saved: the file, the system's
// cause, and what became of an earlier export of the same name.
std::string export_failure_message(const std::filesystem::path& file, const download::WorkbookSave& save);

}  // namespace kivotos::app

#pragma once
// The pending workbook ΕΚΚΡΕΜΗ_ΠΑΡΑΣΤΑΤΙΚΑ.xlsx: one row per document whose PDF is
// still missing, its link clickable. The period download writes its failure lists
// with the same writer.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "download_invoices/workbook_file.hpp"

namespace kivotos::download {

inline constexpr std::string_view PENDING_LIST_FILENAME = "ΕΚΚΡΕΜΗ_ΠΑΡΑΣΤΑΤΙΚΑ.xlsx";
inline constexpr std::string_view PENDING_LIST_FILENAME_OLD = "ΕΚΚΡΕΜΗ_ΠΑΡΑΣΤΑΤΙΚΑ.txt";
inline constexpr std::string_view PENDING_SHEET_NAME = "Εκκρεμή";
inline constexpr std::string_view STATUS_WAITING = "σε αναμονή - θα κατέβει στο επόμενο τρέξιμο";
inline constexpr std::string_view STATUS_FAILED = "απέτυχε το κατέβασμα - θα ξαναδοκιμαστεί αυτόματα";

// One row of a pending workbook, in column order.
struct PendingRow {
    std::string mark;
    std::string date;  // YYYY-MM-DD or empty
    std::string url;
    std::string status;
    std::string cause = {};  // why it is pending, in words (pending_cause_text)
};

// Writes the workbook to a temporary file beside `path`, then renames it onto `path`
// (workbook_file.hpp). A workbook that another program holds stays as it was; after any
// other failure the old one, now out of date, is removed.
WorkbookSave write_pending_workbook(const std::filesystem::path& path, const std::vector<PendingRow>& rows,
                                    const PlaceFile& place = place_file_by_rename);

// The text form of the same list (UTF-8 with BOM, tab-separated, LF line ends), for
// when the workbook writer cannot work at all. The system's cause when the file could
// not be written.
Result<void> write_pending_text_list(const std::filesystem::path& path, const std::vector<PendingRow>& rows);

// Rows by issue date, then MARK, both as text (an empty date first).
void sort_pending_rows(std::vector<PendingRow>& rows);

}  // namespace kivotos::download

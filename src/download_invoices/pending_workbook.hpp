#pragma once
// The pending workbook ΕΚΚΡΕΜΗ_ΠΑΡΑΣΤΑΤΙΚΑ.xlsx: one row per document whose PDF is
// still missing, its link clickable. The period download writes its failure lists
// with the same writer.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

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

enum class WorkbookResult {
    written,
    in_use,        // the old file could not be replaced (open in a spreadsheet, read-only); left whole
    no_writer,     // the workbook writer itself failed; the caller falls back to the text list
};

// Writes the workbook to a temporary file beside `path`, then renames it onto `path`,
// so that a refused replace leaves the old workbook as it was.
WorkbookResult write_pending_workbook(const std::filesystem::path& path, const std::vector<PendingRow>& rows);

// The text form of the same list (UTF-8 with BOM, tab-separated, LF line ends).
// Returns false when the file could not be written.
bool write_pending_text_list(const std::filesystem::path& path, const std::vector<PendingRow>& rows);

// Rows by issue date, then MARK, both as text (an empty date first).
void sort_pending_rows(std::vector<PendingRow>& rows);

}  // namespace kivotos::download

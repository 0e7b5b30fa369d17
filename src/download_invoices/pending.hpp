#pragma once
// Pending entries: retrying them, listing them per month in a workbook the user can
// click through, and removing the month folders that failed attempts left empty.
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "download_invoices/registry.hpp"
#include "download_invoices/state_store.hpp"

namespace kivotos::pdf {
class FetchSession;
}

namespace kivotos::download {

inline constexpr std::string_view PENDING_LIST_FILENAME = "ΕΚΚΡΕΜΗ_ΠΑΡΑΣΤΑΤΙΚΑ.xlsx";
inline constexpr std::string_view PENDING_LIST_FILENAME_OLD = "ΕΚΚΡΕΜΗ_ΠΑΡΑΣΤΑΤΙΚΑ.txt";
inline constexpr std::string_view PENDING_SHEET_NAME = "Εκκρεμή";
inline constexpr std::string_view STATUS_WAITING = "σε αναμονή - θα κατέβει στο επόμενο τρέξιμο";
inline constexpr std::string_view STATUS_FAILED = "απέτυχε το κατέβασμα - θα ξαναδοκιμαστεί αυτόματα";

// Longest link a spreadsheet takes as a hyperlink target; longer ones stay plain text.
inline constexpr std::size_t MAX_HYPERLINK_LENGTH = 2079;

// One row of a pending workbook, in column order.
struct PendingRow {
    std::string mark;
    std::string date;  // YYYY-MM-DD or empty
    std::string url;
    std::string status;
};

enum class WorkbookResult {
    written,
    in_use,        // the old file could not be replaced (open in a spreadsheet, read-only); left whole
    no_writer,     // the workbook writer itself failed; the caller falls back to the text list
};

// Writes the workbook to a temporary file beside `path`, then renames it onto `path`,
// so that a refused replace leaves the old workbook as it was.
WorkbookResult write_pending_workbook(const std::string& path, const std::vector<PendingRow>& rows);

// The text form of the same list (UTF-8 with BOM, tab-separated, LF line ends).
// Returns false when the file could not be written.
bool write_pending_text_list(const std::string& path, const std::vector<PendingRow>& rows);

// Rows by issue date, then MARK, both as text (an empty date first).
void sort_pending_rows(std::vector<PendingRow>& rows);

// Status text of a daily-workbook row for the run's cut-off date.
std::string_view pending_status(std::string_view date, std::string_view until_date);

// Retries the client's pending entries (all of them, or only `selection` when it is
// not empty) and updates the pending map in the state.
void retry_pending(pdf::FetchSession& session, const std::string& app_dir, const ClientRecord& client,
                   State& state, const std::string& until_date, const std::set<std::string>& selection = {});

using WorkbookWriter = std::function<WorkbookResult(const std::string&, const std::vector<PendingRow>&)>;

// Rewrites every pending workbook of the client from the state; stale workbooks and
// text lists are deleted. `writer` defaults to write_pending_workbook.
void write_pending_lists(const std::string& app_dir, const ClientRecord& client, const State& state,
                         const std::string& until_date, const WorkbookWriter& writer = {});

// Removes completely empty month folders (YYYY-MM) of the client; returns how many.
int prune_empty_month_folders(const std::string& base_dir, const std::string& client_name);

}  // namespace kivotos::download

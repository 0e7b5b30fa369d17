#pragma once
// Pending entries: retrying them, listing them per month in a workbook the user can
// click through, and removing the month folders that failed attempts left empty.
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "download_invoices/client_outcome.hpp"
#include "download_invoices/pending_workbook.hpp"
#include "office/registry.hpp"
#include "office/state_store.hpp"
#include "net/guarded_fetch.hpp"


namespace kivotos::download {

// Status text of a daily-workbook row for the run's cut-off date.
std::string_view pending_status(std::string_view date, std::string_view until_date);

// Retries the client's pending entries (all of them, or only `selection` when it is
// not empty) and updates the pending map in the state, each entry kept with the cause
// of its last failure.
RetryOutcome retry_pending(net::FetchSession& session, const std::filesystem::path& app_dir, const office::ClientRecord& client,
                   office::State& state, const std::string& until_date, const std::set<std::string>& selection = {});

using WorkbookWriter =
    std::function<WorkbookSave(const std::filesystem::path&, const std::vector<PendingRow>&)>;

// Rewrites every pending workbook of the client from the state; stale workbooks and
// text lists are deleted. A workbook that could not be written is said (a warning line
// with the file and the cause, and the workbook_failed event), and the closing line
// names what each month folder really holds. `writer` defaults to
// write_pending_workbook.
void write_pending_lists(const std::filesystem::path& app_dir, const office::ClientRecord& client, const office::State& state,
                         const std::string& until_date, const WorkbookWriter& writer = {});

// Removes completely empty month folders (YYYY-MM) of the client; returns how many.
int prune_empty_month_folders(const std::filesystem::path& base_dir, const std::string& client_name);

}  // namespace kivotos::download

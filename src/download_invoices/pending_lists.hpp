#pragma once
// The pending entries listed per month in a workbook the user can click through.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "download_invoices/pending_workbook.hpp"
#include "office/registry.hpp"
#include "office/state_store.hpp"

namespace kivotos::download {

// Status text of a daily-workbook row for the run's cut-off date.
std::string_view pending_status(std::string_view date, std::string_view until_date);

using WorkbookWriter =
    std::function<WorkbookSave(const std::filesystem::path&, const std::vector<PendingRow>&)>;

// Rewrites every pending workbook of the client from the state; stale workbooks and
// text lists are deleted. A workbook that could not be written is said (a warning line
// with the file and the cause, and the workbook_failed event), and the closing line
// names what each month folder really holds. `writer` defaults to
// write_pending_workbook.
void write_pending_lists(const std::filesystem::path& app_dir, const office::ClientRecord& client,
                         const office::State& state, const std::string& until_date,
                         const WorkbookWriter& writer = {});

}  // namespace kivotos::download

#pragma once
// The period report's workbook: the rows of a month in the client folder.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "download_invoices/workbook_file.hpp"
#include "period_download/report_row.hpp"

namespace kivotos::period {

using LogFn = std::function<void(std::string_view)>;
// The worker's own log lines (common/output.hpp), for a caller that says what the writer says.
void worker_log(std::string_view line);

// Puts the finished work file in place under a name (workbook_file.hpp).
using download::place_file_by_rename;
using download::PlaceFile;

// "ΕΛΕΓΧΟΣ_ΠΕΡΙΟΔΟΥ_{client}_{from}_εως_{to}.xlsx"; characters a file name cannot hold
// are replaced in the client's name, so the file always lands in the client folder.
std::string report_file_name(std::string_view client_name, std::string_view from_iso,
                             std::string_view to_iso);

// Writes the workbook into `client_folder` (created if missing), with a second sheet of
// the VAT per rate when any document has its structured e-invoice filed (report_vat.hpp),
// and returns the path of
// the file actually written: the " (νεο)" name when the first is held by another
// program. Any other write error is said (a warning line naming the file and the cause,
// the workbook_failed event; the out-of-date report of the period is removed unless it
// is held) and thrown as std::filesystem::filesystem_error with the system's cause.
std::filesystem::path write_report(const std::vector<ReportRow>& rows,
                                   const std::filesystem::path& client_folder, std::string_view client_name,
                                   std::string_view from_iso, std::string_view to_iso, const LogFn& log,
                                   const PlaceFile& place = place_file_by_rename);

}  // namespace kivotos::period

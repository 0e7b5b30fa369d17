#pragma once
// The period report: one row per document of a month, read out of the myDATA invoice
// element, and the workbook that lists them.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <pugixml.hpp>

#include "download_invoices/workbook_file.hpp"
#include "period_download/amounts.hpp"
#include "period_download/invoice_types.hpp"

namespace kivotos::period {

// All values text, as myDATA gives them.
struct ReportRow {
    std::string date;
    std::string mark;
    std::string type;
    std::string type_name;
    std::string series;
    std::string aa;
    std::string issuer_afm;
    std::string issuer_name;
    std::string net;
    std::string vat;
    std::string gross;
    std::string url;
    std::string status;
};

// Report statuses (the PDF column).
inline constexpr std::string_view STATUS_SAVED = "ΚΑΤΕΒΗΚΕ";
inline constexpr std::string_view STATUS_FAILED = "ΑΠΕΤΥΧΕ";
inline constexpr std::string_view STATUS_EXISTED = "ΥΠΗΡΧΕ ΗΔΗ";
inline constexpr std::string_view STATUS_NO_LINK = "ΧΩΡΙΣ LINK";
inline constexpr std::string_view STATUS_PRESENT = "ΕΧΕΙ ΚΑΤΕΒΕΙ";
inline constexpr std::string_view STATUS_MISSING = "ΔΕΝ ΕΧΕΙ ΚΑΤΕΒΕΙ";

// Trimmed text of the first element (the start included) whose namespace-free tag equals
// `name` regardless of case; empty when `element` is empty or nothing matches.
std::string field_text(pugi::xml_node element, std::string_view name);

// The report row of a myDATA invoice element, without status.
ReportRow invoice_row(pugi::xml_node invoice);

using LogFn = std::function<void(std::string_view)>;

// Puts the finished work file in place under a name (workbook_file.hpp).
using download::place_file_by_rename;
using download::PlaceFile;

// "ΕΛΕΓΧΟΣ_ΠΕΡΙΟΔΟΥ_{client}_{from}_εως_{to}.xlsx"; characters a file name cannot hold
// are replaced in the client's name, so the file always lands in the client folder.
std::string report_file_name(std::string_view client_name, std::string_view from_iso, std::string_view to_iso);

// Writes the workbook into `client_folder` (created if missing) and returns the path of
// the file actually written: the " (νεο)" name when the first is held by another
// program. Any other write error is said (a warning line naming the file and the cause,
// the workbook_failed event; the out-of-date report of the period is removed unless it
// is held) and thrown as std::filesystem::filesystem_error with the system's cause.
std::filesystem::path write_report(const std::vector<ReportRow>& rows, const std::filesystem::path& client_folder,
                                   std::string_view client_name, std::string_view from_iso,
                                   std::string_view to_iso, const LogFn& log,
                                   const PlaceFile& place = place_file_by_rename);

}  // namespace kivotos::period

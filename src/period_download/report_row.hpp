#pragma once
// One row of the period report per document of a month, read out of the myDATA
// invoice element, and the statuses of its PDF column.
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "einvoice/invoice_types.hpp"
#include "period_download/amounts.hpp"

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

}  // namespace kivotos::period

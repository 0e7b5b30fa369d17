#pragma once
// The period report's VAT breakdown per rate, from the documents' structured e-invoices
// filed beside their PDFs (<MARK>.xml): myDATA's answer gives VAT as one total, the
// structured document per rate. Sums are exact decimals, never binary fractions.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "period_download/report_row.hpp"

namespace kivotos::period {

// One rate of one document.
struct VatLine {
    const ReportRow* row = nullptr;
    std::string form;  // "EN16931" or "myDATA"
    std::string rate;  // percent as written, empty for a category without a rate
    std::string category;
    std::string taxable;
    std::string vat;
};

// One rate of the whole period: its documents' amounts summed.
struct VatTotal {
    std::string rate;      // percent, its own digits ("24", "6.5"); empty without a rate
    std::string category;  // for a rate of 0 or none only: the reason is the category
    std::string taxable;   // exact sums with two decimals at least
    std::string vat;
};

struct VatBreakdown {
    std::vector<VatLine> lines;    // by document in the rows' order, then the document's order
    std::vector<VatTotal> totals;  // by rate ascending (0 and none by category), none last
    std::string taxable;           // the sums of every rate
    std::string vat;
    std::size_t documents = 0;  // how many rows had a structured form
};

// Reads each row's <MARK>.xml from the month folder of its date (of `period_start` for a
// row without one, as the period download files it) in `client_folder`. A file that is
// missing, cannot be read, is not a structured form or states another MARK is left out.
VatBreakdown vat_breakdown(const std::vector<ReportRow>& rows, const std::filesystem::path& client_folder,
                           std::string_view period_start);

}  // namespace kivotos::period

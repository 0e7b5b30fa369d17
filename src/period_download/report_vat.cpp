#include "period_download/report_vat.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>

#include "common/atomic_file.hpp"
#include "common/file_names.hpp"
#include "einvoice/decimal.hpp"
#include "einvoice/structured_document.hpp"
#include "platform/platform.hpp"

namespace kivotos::period {
namespace {

using einvoice::Decimal;

// An amount that is not a number counts as 0, as in the report's other columns.
Decimal amount(std::string_view text) {
    return einvoice::parse_decimal(text).value_or(Decimal{});
}

// A sum that would leave the exact range keeps what it had: no such invoice exists.
void add_to(Decimal& sum, std::string_view text) {
    if (auto total = einvoice::add(sum, amount(text))) sum = *total;
}

std::optional<einvoice::Document> filed_document(const std::filesystem::path& client_folder,
                                                 const ReportRow& row, std::string_view period_start) {
    const std::string_view date = row.date.empty() ? period_start : std::string_view(row.date);
    const auto path = client_folder / platform::to_path(safe_month_folder_name(date)) /
                      platform::to_path(safe_xml_file_name(row.mark));
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    auto bytes = read_file(path);
    if (!bytes) return std::nullopt;
    einvoice::Reading reading = einvoice::read_structured_document(*bytes);
    if (reading.verdict != einvoice::Verdict::accepted || !reading.document) return std::nullopt;
    if (!reading.document->mark.empty() && reading.document->mark != row.mark) return std::nullopt;
    return std::move(reading.document);
}

}  // namespace

VatBreakdown vat_breakdown(const std::vector<ReportRow>& rows, const std::filesystem::path& client_folder,
                           std::string_view period_start) {
    VatBreakdown out;
    // Rate (an empty one after every number), then category.
    using Key = std::tuple<bool, std::int64_t, std::string>;
    std::map<Key, std::pair<Decimal, Decimal>> sums;
    std::map<Key, std::string> rate_text;
    Decimal taxable, vat;
    for (const ReportRow& row : rows) {
        if (row.mark.empty()) continue;
        const auto document = filed_document(client_folder, row, period_start);
        if (!document || document->vat.empty()) continue;
        ++out.documents;
        for (const einvoice::VatRate& rate : document->vat) {
            out.lines.push_back({&row, std::string(einvoice::form_name(document->form)), rate.rate,
                                 rate.category, rate.taxable, rate.vat});
            // A rate is its own group whatever the form calls its category (UBL's S,
            // myDATA's 1); without VAT the category is the reason (exempt, reverse
            // charge, ...), which stays apart.
            const auto percent = einvoice::parse_decimal(rate.rate);
            const bool by_category = !percent || percent->millionths == 0;
            const Key key{!percent, percent ? percent->millionths : 0,
                          by_category ? rate.category : std::string()};
            auto& [group_taxable, group_vat] = sums[key];
            add_to(group_taxable, rate.taxable);
            add_to(group_vat, rate.vat);
            add_to(taxable, rate.taxable);
            add_to(vat, rate.vat);
            if (percent) rate_text[key] = einvoice::decimal_text(*percent, 0);
        }
    }
    for (const auto& [key, group] : sums)
        out.totals.push_back({rate_text[key], std::get<2>(key), einvoice::decimal_text(group.first),
                              einvoice::decimal_text(group.second)});
    out.taxable = einvoice::decimal_text(taxable);
    out.vat = einvoice::decimal_text(vat);
    return out;
}

}  // namespace kivotos::period

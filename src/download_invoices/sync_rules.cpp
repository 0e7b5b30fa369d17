#include "download_invoices/sync_rules.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "common/dates.hpp"

namespace kivotos::download {

DocAction decide_document(std::string_view issue_date, std::string_view since_date,
                          std::string_view until_date, bool already_saved, bool has_link) {
    if (!since_date.empty() && !issue_date.empty() && issue_date < since_date) return DocAction::ignored;
    if (already_saved) return DocAction::duplicate;
    if (!has_link) return DocAction::no_link;
    if (!until_date.empty() && !issue_date.empty() && issue_date > until_date) return DocAction::deferred;
    return DocAction::attempt;
}

std::optional<std::int64_t> numeric_mark(std::string_view mark) {
    if (mark.empty()) return std::nullopt;
    for (char c : mark)
        if (c < '0' || c > '9') return std::nullopt;
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(mark.data(), mark.data() + mark.size(), value);
    if (ec != std::errc() || end != mark.data() + mark.size()) return std::nullopt;
    return value;
}

bool marks_ascending(const std::vector<std::string>& marks) {
    std::optional<std::int64_t> previous;
    for (const auto& m : marks) {
        auto value = numeric_mark(m);
        if (!value) return false;
        if (previous && *value < *previous) return false;
        previous = value;
    }
    return true;
}

std::string issue_date_range(std::vector<std::string> dates) {
    std::erase_if(dates, [](const std::string& d) { return d.empty(); });
    if (dates.empty()) return "unknown";
    auto [lo, hi] = std::minmax_element(dates.begin(), dates.end());
    return *lo + " to " + *hi;
}

std::optional<std::pair<std::string, std::string>> first_sync_window(std::int64_t last_mark,
                                                                     std::string_view since_date,
                                                                     std::string_view today_iso) {
    if (last_mark != 0 || since_date.empty()) return std::nullopt;
    auto from = parse_iso_date(since_date);
    auto to = parse_iso_date(today_iso);
    if (!from || !to) return std::nullopt;
    return std::make_pair(format_dmy_date(*from), format_dmy_date(*to));
}

MarkMove decide_mark_move(bool fully_read, bool capped, bool ascending, std::int64_t highest,
                          std::int64_t last_mark) {
    if (fully_read && !capped) return MarkMove::to_highest;
    if (capped && ascending && highest > last_mark) return MarkMove::to_highest_capped;
    return capped ? MarkMove::stay_out_of_order : MarkMove::stay_interrupted;
}

}  // namespace kivotos::download

#include "period_download/dates.hpp"

#include <algorithm>

namespace kivotos::period {

std::vector<MonthChunk> month_chunks(Date from, Date to) {
    std::vector<MonthChunk> chunks;
    if (!valid_date(from) || !valid_date(to)) return chunks;
    for (Date current = from; current <= to;) {
        const Date end = std::min(last_day_of_month(current), to);
        chunks.push_back({current, end});
        current = add_days(end, 1);
    }
    return chunks;
}

std::string month_label(const Date& d) {
    return format_iso_date(d).substr(0, 7);
}

}  // namespace kivotos::period

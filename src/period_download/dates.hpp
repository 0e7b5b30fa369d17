#pragma once
// The split of a period into calendar months (dates typed by the user are read by
// parse_date of common/dates).
#include <string>
#include <vector>

#include "common/dates.hpp"

namespace kivotos::period {

// One calendar-month piece of a period; both ends inclusive.
struct MonthChunk {
    Date start;
    Date end;
    bool operator==(const MonthChunk&) const = default;
};

// One chunk per calendar month touched, in order; none when from is after to.
std::vector<MonthChunk> month_chunks(Date from, Date to);

std::string month_label(const Date& d);  // YYYY-MM

}  // namespace kivotos::period

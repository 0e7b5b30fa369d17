#pragma once
// Dates typed by the user, and the split of a period into calendar months.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivotos::period {

using Date = std::chrono::year_month_day;

// Reads ΗΗ/ΜΜ/ΕΕΕΕ, ΕΕΕΕ-ΜΜ-ΗΗ, ΗΗ-ΜΜ-ΕΕΕΕ or ΗΗ.ΜΜ.ΕΕΕΕ (day and month with one or two
// digits, four-digit year), after trimming. A day that its month does not have fits no
// form.
std::optional<Date> parse_date(std::string_view text);

// One calendar-month piece of a period; both ends inclusive.
struct MonthChunk {
    Date start;
    Date end;
    bool operator==(const MonthChunk&) const = default;
};

// One chunk per calendar month touched, in order; none when from is after to.
std::vector<MonthChunk> month_chunks(Date from, Date to);

std::string iso_date(Date d);    // YYYY-MM-DD
std::string dmy_date(Date d);    // dd/mm/yyyy
std::string month_label(Date d); // YYYY-MM

}  // namespace kivotos::period

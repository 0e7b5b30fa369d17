#pragma once
// Local calendar dates as ISO text (YYYY-MM-DD). Functions that depend on "now" take it
// as a parameter so tests can fix the clock.
#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace kivotos {

using Clock = std::chrono::system_clock;

// A calendar day; ordered as the calendar is.
struct Date {
    int year = 0;
    int month = 0;
    int day = 0;
    friend auto operator<=>(const Date&, const Date&) = default;
};

// Whether the day exists (leap years included), in the years 1 to 9999.
bool valid_date(const Date& date);
// YYYY-MM-DD.
std::string format_iso_date(const Date& date);
// DD/MM/YYYY, the form myDATA's date filter and the messages use.
std::string format_dmy_date(const Date& date);
// Exactly YYYY-MM-DD of an existing day, else nothing.
std::optional<Date> parse_iso_date(std::string_view text);
// A date as people type it, after trimming: ΗΗ/ΜΜ/ΕΕΕΕ, ΕΕΕΕ-ΜΜ-ΗΗ, ΗΗ-ΜΜ-ΕΕΕΕ or
// ΗΗ.ΜΜ.ΕΕΕΕ, tried in that order (day and month with one or two digits, a four-digit
// year). A day that its month does not have fits no form.
std::optional<Date> parse_date(std::string_view text);
// The date `days` later (or earlier, when negative).
Date add_days(const Date& date, int days);
// The last day of the date's month.
Date last_day_of_month(const Date& date);

// The broken-down local time at `now` (the one place that knows each platform's call).
std::tm local_tm(Clock::time_point now = Clock::now());

// The local date at `now`.
Date local_date(Clock::time_point now = Clock::now());
std::string today_iso(Clock::time_point now = Clock::now());
std::string yesterday_iso(Clock::time_point now = Clock::now());

// The local time at `now` in a strftime form.
std::string local_time_text(Clock::time_point now, const char* format);
// "YYYY-MM-DD HH:MM:SS" and "YYYY-MM-DDTHH:MM:SS", local time.
std::string local_datetime_text(Clock::time_point now = Clock::now());
std::string local_iso_seconds(Clock::time_point now = Clock::now());

}  // namespace kivotos

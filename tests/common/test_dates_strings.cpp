/*
 * Checks the calendar helpers and the small string helpers on fixed inputs. Instants are built
 * from local calendar fields and turned back into text by the code under test, so both directions
 * use the same time zone. The parsing tests separate a strict ISO parser from a more lenient one,
 * and both refuse days that do not exist.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <optional>

#include "common/dates.hpp"
#include "common/strings.hpp"

namespace kivotos {
namespace {

// A local-time instant, so the expected dates hold in any time zone.
Clock::time_point local_instant(int y, int m, int d, int hh = 12) {
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so 2026-06 is stored as 126 and 5.
    tm.tm_year = y - 1900;
    tm.tm_mon = m - 1;
    tm.tm_mday = d;
    tm.tm_hour = hh;
    // A negative value lets mktime work out whether summer time applies on that day; a fixed 0 or
    // 1 could move the instant by an hour.
    tm.tm_isdst = -1;
    return Clock::from_time_t(std::mktime(&tm));
}

TEST(Dates, TodayAndYesterdayAcrossMonthYearAndLeapDay) {
    EXPECT_EQ(today_iso(local_instant(2026, 6, 15)), "2026-06-15");
    EXPECT_EQ(yesterday_iso(local_instant(2026, 6, 15)), "2026-06-14");
    // Midnight is the first instant of the day, so one step back has to change day, month and year
    // together.
    EXPECT_EQ(yesterday_iso(local_instant(2026, 1, 1, 0)), "2025-12-31");
    EXPECT_EQ(yesterday_iso(local_instant(2028, 3, 1)), "2028-02-29");
    EXPECT_EQ(local_iso_seconds(local_instant(2026, 6, 15, 9)), "2026-06-15T09:00:00");
    EXPECT_EQ(local_datetime_text(local_instant(2026, 6, 15, 9)), "2026-06-15 09:00:00");
}

// The strict form needs two digits for month and day: "2026-6-1" is refused here, while parse_date
// takes "2026-8-1".
TEST(Dates, ParseIsoDateAcceptsOnlyRealDays) {
    EXPECT_EQ(parse_iso_date("2026-06-01"), (Date{2026, 6, 1}));
    EXPECT_EQ(parse_iso_date("2028-02-29"), (Date{2028, 2, 29}));
    for (const char* bad :
         {"2026-02-29", "2026-13-01", "2026-6-1", "2026/06/01", "", "abcd-ef-gh", "2026-06-001"})
        EXPECT_FALSE(parse_iso_date(bad).has_value()) << bad;
}

// An expected value of nullopt means that the text must be refused.
struct DateCase {
    const char* text;
    std::optional<Date> expected;
};

// Day-first dates may use '/', '-' or '.', but the same one twice; year-first dates take only '-'.
// Day and month have one or two digits and the year exactly four. Blanks around the date are
// ignored. "1/8/2026" is 1 August, not 8 January.
TEST(Dates, ParseDateAcceptsFourFormsOfRealDays) {
    const DateCase cases[] = {
        {"01/08/2026", Date{2026, 8, 1}},
        {"1/8/2026", Date{2026, 8, 1}},
        {"  1/8/2026\t", Date{2026, 8, 1}},
        {"2026-08-01", Date{2026, 8, 1}},
        {"2026-8-1", Date{2026, 8, 1}},
        {"01-08-2026", Date{2026, 8, 1}},
        {"1-8-2026", Date{2026, 8, 1}},
        {"01.08.2026", Date{2026, 8, 1}},
        {"1.8.2026", Date{2026, 8, 1}},
        {"29/02/2028", Date{2028, 2, 29}},
        {"31/12/2026", Date{2026, 12, 31}},
        // Days that their month does not have fit no form.
        {"31/04/2026", std::nullopt},
        {"29/02/2026", std::nullopt},
        {"2026-02-30", std::nullopt},
        {"00/01/2026", std::nullopt},
        {"01/13/2026", std::nullopt},
        // Forms that are not accepted.
        {"2026/08/01", std::nullopt},
        {"2026.08.01", std::nullopt},
        {"01/08/26", std::nullopt},
        {"001/08/2026", std::nullopt},
        {"01/08/20266", std::nullopt},
        {"01/08-2026", std::nullopt},
        {"01/08/2026x", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"ΗΗ/ΜΜ/ΕΕΕΕ", std::nullopt},
        {"01/01/0000", std::nullopt},  // no year 0
    };
    for (const auto& c : cases) {
        // Adds the input text to a failure report, since the compared values alone would not tell
        // which row failed.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_date(c.text), c.expected);
    }
}

// A month's last day maps to itself. Ordering goes by year, then month, then day: 31 January sorts
// before 1 February although 31 is greater than 1.
TEST(Dates, TextFormsAndMonthEnds) {
    EXPECT_EQ(format_iso_date({2026, 8, 1}), "2026-08-01");
    EXPECT_EQ(format_dmy_date({2026, 8, 1}), "01/08/2026");
    EXPECT_EQ(last_day_of_month({2028, 2, 10}), (Date{2028, 2, 29}));
    EXPECT_EQ(last_day_of_month({2026, 2, 10}), (Date{2026, 2, 28}));
    EXPECT_EQ(last_day_of_month({2026, 12, 31}), (Date{2026, 12, 31}));
    EXPECT_LT((Date{2026, 1, 31}), (Date{2026, 2, 1}));
    EXPECT_LT((Date{2025, 12, 31}), (Date{2026, 1, 1}));
}

// split keeps empty parts, while split_trimmed drops those that are empty after trimming, so " ,
// ," yields an empty list. An empty string does not count as all digits.
TEST(Strings, TrimSplitJoin) {
    EXPECT_EQ(trim(" \t a b \r\n"), "a b");
    EXPECT_EQ(trim("   "), "");
    EXPECT_EQ(split("a,,b", ','), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(split_trimmed(" , 1 ,, 2 ,", ','), (std::vector<std::string>{"1", "2"}));
    EXPECT_TRUE(split_trimmed(" , ,", ',').empty());
    EXPECT_EQ(join({"Α", "Β"}, ", "), "Α, Β");
    EXPECT_TRUE(iequals_ascii("YESTERDAY", "yesterday"));
    EXPECT_FALSE(all_digits(""));
    EXPECT_FALSE(all_digits("12a"));
}

}  // namespace
}  // namespace kivotos

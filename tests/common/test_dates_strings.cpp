#include <gtest/gtest.h>

#include <ctime>

#include "common/dates.hpp"
#include "common/strings.hpp"

namespace kivotos {
namespace {

// A local-time instant, so the expected dates hold in any time zone.
Clock::time_point local_instant(int y, int m, int d, int hh = 12) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = m - 1;
    tm.tm_mday = d;
    tm.tm_hour = hh;
    tm.tm_isdst = -1;
    return Clock::from_time_t(std::mktime(&tm));
}

TEST(Dates, TodayAndYesterdayAcrossMonthYearAndLeapDay) {
    EXPECT_EQ(today_iso(local_instant(2026, 6, 15)), "2026-06-15");
    EXPECT_EQ(yesterday_iso(local_instant(2026, 6, 15)), "2026-06-14");
    EXPECT_EQ(yesterday_iso(local_instant(2026, 1, 1, 0)), "2025-12-31");
    EXPECT_EQ(yesterday_iso(local_instant(2028, 3, 1)), "2028-02-29");
    EXPECT_EQ(local_iso_seconds(local_instant(2026, 6, 15, 9)), "2026-06-15T09:00:00");
    EXPECT_EQ(local_datetime_text(local_instant(2026, 6, 15, 9)), "2026-06-15 09:00:00");
}

TEST(Dates, ParseIsoDateAcceptsOnlyRealDays) {
    EXPECT_EQ(parse_iso_date("2026-06-01"), (Date{2026, 6, 1}));
    EXPECT_EQ(parse_iso_date("2028-02-29"), (Date{2028, 2, 29}));
    for (const char* bad :
         {"2026-02-29", "2026-13-01", "2026-6-1", "2026/06/01", "", "abcd-ef-gh", "2026-06-001"})
        EXPECT_FALSE(parse_iso_date(bad).has_value()) << bad;
}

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

#include <gtest/gtest.h>

#include "period_download/dates.hpp"

namespace kivotos::period {
namespace {

using namespace std::chrono;

Date ymd(int y, unsigned m, unsigned d) { return Date{year{y}, month{m}, day{d}}; }

struct DateCase {
    const char* text;
    std::optional<Date> expected;
};

TEST(ParseDate, AcceptedFormsAndInvalidDays) {
    const DateCase cases[] = {
        {"01/08/2026", ymd(2026, 8, 1)},
        {"1/8/2026", ymd(2026, 8, 1)},
        {"  1/8/2026\t", ymd(2026, 8, 1)},
        {"2026-08-01", ymd(2026, 8, 1)},
        {"2026-8-1", ymd(2026, 8, 1)},
        {"01-08-2026", ymd(2026, 8, 1)},
        {"1-8-2026", ymd(2026, 8, 1)},
        {"01.08.2026", ymd(2026, 8, 1)},
        {"1.8.2026", ymd(2026, 8, 1)},
        {"29/02/2028", ymd(2028, 2, 29)},
        {"31/12/2026", ymd(2026, 12, 31)},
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_date(c.text), c.expected);
    }
}

struct ChunkCase {
    const char* name;
    Date from;
    Date to;
    std::vector<MonthChunk> expected;
};

TEST(MonthChunks, OneChunkPerCalendarMonthTouched) {
    const ChunkCase cases[] = {
        {"three months, partial at both ends", ymd(2026, 1, 15), ymd(2026, 3, 10),
         {{ymd(2026, 1, 15), ymd(2026, 1, 31)}, {ymd(2026, 2, 1), ymd(2026, 2, 28)}, {ymd(2026, 3, 1), ymd(2026, 3, 10)}}},
        {"inside one month", ymd(2026, 8, 3), ymd(2026, 8, 20), {{ymd(2026, 8, 3), ymd(2026, 8, 20)}}},
        {"one day", ymd(2026, 8, 3), ymd(2026, 8, 3), {{ymd(2026, 8, 3), ymd(2026, 8, 3)}}},
        {"leap February", ymd(2028, 2, 10), ymd(2028, 3, 1), {{ymd(2028, 2, 10), ymd(2028, 2, 29)}, {ymd(2028, 3, 1), ymd(2028, 3, 1)}}},
        {"across the year end", ymd(2026, 12, 31), ymd(2027, 1, 1), {{ymd(2026, 12, 31), ymd(2026, 12, 31)}, {ymd(2027, 1, 1), ymd(2027, 1, 1)}}},
        {"whole months", ymd(2026, 4, 1), ymd(2026, 5, 31), {{ymd(2026, 4, 1), ymd(2026, 4, 30)}, {ymd(2026, 5, 1), ymd(2026, 5, 31)}}},
        {"from after to", ymd(2026, 3, 2), ymd(2026, 3, 1), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(month_chunks(c.from, c.to), c.expected);
    }
}

TEST(MonthChunks, AWholeYearGivesTwelveContiguousChunks) {
    auto chunks = month_chunks(ymd(2026, 1, 1), ymd(2026, 12, 31));
    ASSERT_EQ(chunks.size(), 12u);
    for (std::size_t i = 1; i < chunks.size(); ++i)
        EXPECT_EQ(sys_days{chunks[i].start}, sys_days{chunks[i - 1].end} + days{1});
}

TEST(DateText, Forms) {
    EXPECT_EQ(iso_date(ymd(2026, 8, 1)), "2026-08-01");
    EXPECT_EQ(dmy_date(ymd(2026, 8, 1)), "01/08/2026");
    EXPECT_EQ(month_label(ymd(2026, 8, 31)), "2026-08");
}

}  // namespace
}  // namespace kivotos::period

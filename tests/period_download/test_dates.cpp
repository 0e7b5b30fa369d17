#include <gtest/gtest.h>

#include "period_download/dates.hpp"

namespace kivotos::period {
namespace {

Date ymd(int y, int m, int d) {
    return Date{y, m, d};
}

struct ChunkCase {
    const char* name;
    Date from;
    Date to;
    std::vector<MonthChunk> expected;
};

TEST(MonthChunks, OneChunkPerCalendarMonthTouched) {
    const ChunkCase cases[] = {
        {"three months, partial at both ends",
         ymd(2026, 1, 15),
         ymd(2026, 3, 10),
         {{ymd(2026, 1, 15), ymd(2026, 1, 31)},
          {ymd(2026, 2, 1), ymd(2026, 2, 28)},
          {ymd(2026, 3, 1), ymd(2026, 3, 10)}}},
        {"inside one month", ymd(2026, 8, 3), ymd(2026, 8, 20), {{ymd(2026, 8, 3), ymd(2026, 8, 20)}}},
        {"one day", ymd(2026, 8, 3), ymd(2026, 8, 3), {{ymd(2026, 8, 3), ymd(2026, 8, 3)}}},
        {"leap February",
         ymd(2028, 2, 10),
         ymd(2028, 3, 1),
         {{ymd(2028, 2, 10), ymd(2028, 2, 29)}, {ymd(2028, 3, 1), ymd(2028, 3, 1)}}},
        {"across the year end",
         ymd(2026, 12, 31),
         ymd(2027, 1, 1),
         {{ymd(2026, 12, 31), ymd(2026, 12, 31)}, {ymd(2027, 1, 1), ymd(2027, 1, 1)}}},
        {"whole months",
         ymd(2026, 4, 1),
         ymd(2026, 5, 31),
         {{ymd(2026, 4, 1), ymd(2026, 4, 30)}, {ymd(2026, 5, 1), ymd(2026, 5, 31)}}},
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
        EXPECT_EQ(chunks[i].start, add_days(chunks[i - 1].end, 1));
}

TEST(DateText, MonthLabel) {
    EXPECT_EQ(month_label(ymd(2026, 8, 31)), "2026-08");
}

}  // namespace
}  // namespace kivotos::period

// The decisions of a sync pass, each on its own.
#include <gtest/gtest.h>

#include "download_invoices/sync_rules.hpp"

using namespace kivotos::download;

namespace {

// One row of the decision table. The dates are year-first text, an empty since or until means no
// limit on that side, and the first member is printed when the row fails.
struct DocCase {
    const char* what;
    const char* date;
    const char* since;
    const char* until;
    bool saved;
    bool link;
    DocAction expected;
};

TEST(DecideDocument, InTheFixedOrder) {
    // The order is start date, saved, link, cut-off, and several rows satisfy two conditions at
    // once to pin it. A saved document of 2026-07-02 with a cut-off of 2026-07-01 is a duplicate,
    // not deferred. Both limits are inclusive: a document dated on either one is attempted.
    const DocCase cases[] = {
        {"before the start date, even saved and linkless", "2026-05-31", "2026-06-01", "", true, false,
         DocAction::ignored},
        {"on the start date", "2026-06-01", "2026-06-01", "", false, true, DocAction::attempt},
        {"empty date is never before the start", "", "2026-06-01", "", false, true, DocAction::attempt},
        {"no start date", "2001-01-01", "", "", false, true, DocAction::attempt},
        {"saved beats no link", "2026-06-02", "2026-06-01", "", true, false, DocAction::duplicate},
        {"saved beats the cut-off", "2026-07-02", "", "2026-07-01", true, true, DocAction::duplicate},
        {"no link beats the cut-off", "2026-07-02", "", "2026-07-01", false, false, DocAction::no_link},
        {"after the cut-off", "2026-07-02", "", "2026-07-01", false, true, DocAction::deferred},
        {"on the cut-off", "2026-07-01", "", "2026-07-01", false, true, DocAction::attempt},
        {"empty date is never after the cut-off", "", "", "2026-07-01", false, true, DocAction::attempt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decide_document(c.date, c.since, c.until, c.saved, c.link), c.expected) << c.what;
}

TEST(MarksAscending, DigitsOnlyAndNeverSmallerThanThePrevious) {
    EXPECT_TRUE(marks_ascending({}));
    // Equal neighbours are accepted, so a repeated mark does not count as a break in the order.
    EXPECT_TRUE(marks_ascending({"5", "5", "400000000000010"}));
    EXPECT_FALSE(marks_ascending({"10", "9"}));
    // Compared as numbers, not as text.
    EXPECT_TRUE(marks_ascending({"9", "10"}));
    EXPECT_FALSE(marks_ascending({"1", "unknown_1765700000000", "2"}));
    EXPECT_FALSE(marks_ascending({"1", " 2"}));
    // A single mark has no neighbour to be compared with, so the refusal shows that each mark must
    // also be readable as a number by itself.
    EXPECT_FALSE(marks_ascending({"99999999999999999999"}));  // past 64 bits
}

TEST(NumericMark, OnlyWholeNumbersCount) {
    EXPECT_EQ(numeric_mark("400000000000001"), 400000000000001);
    // Zero is a value and not an absence: the comparison would fail on an empty result, which is
    // what the refused texts below give.
    EXPECT_EQ(numeric_mark("0"), 0);
    EXPECT_FALSE(numeric_mark(""));
    EXPECT_FALSE(numeric_mark("unknown_17"));
    EXPECT_FALSE(numeric_mark("-1"));
    EXPECT_FALSE(numeric_mark("1e3"));
}

TEST(IssueDateRange, SortedAsTextEmptyOnesLeftOut) {
    // Year-first dates sort the same as text and as dates, so the smallest and largest texts are
    // the range. The empty entry must be dropped before that, since it would sort first and become
    // the start.
    EXPECT_EQ(issue_date_range({"2026-07-03", "", "2026-06-30", "2026-07-01"}), "2026-06-30 to 2026-07-03");
    EXPECT_EQ(issue_date_range({"2026-07-03"}), "2026-07-03 to 2026-07-03");
    EXPECT_EQ(issue_date_range({"", ""}), "unknown");
    EXPECT_EQ(issue_date_range({}), "unknown");
}

TEST(FirstSyncWindow, OnlyForANeverSyncedClientWithAReadableStartDate) {
    // A last mark of 0 stands for a client that was never synced. The year-first input comes back
    // day first, and the date is checked against the calendar, so 30 February gives no window just
    // as a day-first or empty start date does.
    auto w = first_sync_window(0, "2026-06-01", "2026-12-14");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->first, "01/06/2026");
    EXPECT_EQ(w->second, "14/12/2026");
    EXPECT_FALSE(first_sync_window(400000000000001, "2026-06-01", "2026-12-14"));
    EXPECT_FALSE(first_sync_window(0, "", "2026-12-14"));
    EXPECT_FALSE(first_sync_window(0, "01/06/2026", "2026-12-14"));
    EXPECT_FALSE(first_sync_window(0, "2026-02-30", "2026-12-14"));
}

// One row of the table for moving the saved mark; highest is the largest mark of the listing and
// last the one already saved.
struct MarkCase {
    const char* what;
    bool fully_read, capped, ascending;
    std::int64_t highest, last;
    MarkMove expected;
};

TEST(DecideMarkMove, TheThreeRules) {
    // Being fully read is decided first: without it the mark stays even when the order is
    // ascending. A complete listing then moves to the highest whatever its order, also when 10
    // meets 10. A capped one moves only if it is ascending and higher, so 50 over 10 moves but 10
    // over 10 stays.
    const MarkCase cases[] = {
        {"complete listing", true, false, false, 50, 10, MarkMove::to_highest},
        {"complete listing, nothing higher", true, false, true, 10, 10, MarkMove::to_highest},
        {"capped, ascending, higher", true, true, true, 50, 10, MarkMove::to_highest_capped},
        {"capped, ascending, not higher", true, true, true, 10, 10, MarkMove::stay_out_of_order},
        {"capped out of order", true, true, false, 50, 10, MarkMove::stay_out_of_order},
        {"interrupted, even ascending", false, false, true, 50, 10, MarkMove::stay_interrupted},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decide_mark_move(c.fully_read, c.capped, c.ascending, c.highest, c.last), c.expected)
            << c.what;
}

}  // namespace

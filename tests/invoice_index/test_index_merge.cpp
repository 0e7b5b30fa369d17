/*
 * Exercises merge on a real folder: which rows it takes, how it combines them with the stored
 * ones, and what it leaves on disk. Single rules are tested first, then a plain second
 * implementation, merged_by_rules, judges many random merges by counts, rows and exact bytes.
 * Further tests cover an undecodable index, a failed write and the lock file that keeps writers
 * apart. The last ones check where pdf_path puts a document.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <thread>
#include <tuple>

#include "invoice_index/index_file.hpp"
#include "invoice_index/index_fixture.hpp"

namespace kivotos::index {
namespace {

using test::row;

class IndexMerge : public test::ClientFolder {};

// A mark of blanks counts as none. With nothing to store, the merge must not even create the
// client folder, and an existing index must keep its bytes.
TEST_F(IndexMerge, RowsWithoutMarkChangeNothingAndCreateNothing) {
    const auto result = merge(folder, {row("", "2026-01-01"), row("  ", "2026-01-02")});
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(result.added, 0u);
    EXPECT_EQ(result.updated, 0u);
    EXPECT_FALSE(std::filesystem::exists(folder));

    ASSERT_TRUE(merge(folder, {row("1", "2026-01-01")}).ok());
    const std::string before = test::read_bytes(file());
    EXPECT_EQ(merge(folder, {row("", "2026-09-09")}).added, 0u);
    EXPECT_EQ(test::read_bytes(file()), before);
}

TEST_F(IndexMerge, AddsTrimmedRowsAndCreatesTheFolder) {
    const auto result = merge(folder, {row(" 42 ", " 2026-02-03 ", " Επωνυμία ")});
    EXPECT_TRUE(result.ok()) << *result.error;
    EXPECT_EQ(result.added, 1u);
    const auto rows = load(folder);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], row("42", "2026-02-03", "Επωνυμία"));
}

TEST_F(IndexMerge, EmptyValuesNeverClearStoredOnesButTheFileIsRewritten) {
    ASSERT_TRUE(merge(folder, {row("1", "2026-01-01", "Name", "https://x.gr/a")}).ok());
    // Same content written by hand in another form: the merge puts the standard form back.
    test::write_bytes(file(), "mark;kind;date;name;url\n1;ΕΞΟΔΑ;2026-01-01;Name;https://x.gr/a\n");
    // The empty link neither clears the stored one nor counts as a difference, so the row is not
    // an update although the file is written anew.
    const auto result = merge(folder, {row("1", "2026-01-01", "Name", "")});
    EXPECT_EQ(result.added, 0u);
    EXPECT_EQ(result.updated, 0u);
    EXPECT_EQ(load(folder)[0].url, "https://x.gr/a");
    // Eight bytes are the three of the byte-order mark and the five of "MARK;", the title that
    // replaces the hand-written key.
    EXPECT_EQ(test::read_bytes(file()).substr(0, 8), "\xEF\xBB\xBFMARK;");
}

// Name and link both change, but the count is of rows, not of fields.
TEST_F(IndexMerge, FilledValuesReplaceAndCountAsOneUpdate) {
    ASSERT_TRUE(merge(folder, {row("1", "2026-01-01", "Old", "https://x.gr/a")}).ok());
    const auto result = merge(folder, {row("1", "2026-01-01", "New", "https://x.gr/b")});
    EXPECT_EQ(result.added, 0u);
    EXPECT_EQ(result.updated, 1u);
    EXPECT_EQ(load(folder)[0], row("1", "2026-01-01", "New", "https://x.gr/b"));
}

// Incoming rows are applied one after another: A is added, B changes it, the empty name changes
// nothing and the second B is equal. One row can therefore count as added and as updated in the
// same merge.
TEST_F(IndexMerge, TwoIncomingRowsWithOneKeyGiveOneRow) {
    const auto result = merge(folder, {row("5", "2026-01-01", "A"), row("5", "2026-01-01", "B"),
                                       row("5", "2026-01-01", ""), row("5", "2026-01-01", "B")});
    EXPECT_EQ(result.added, 1u);
    EXPECT_EQ(result.updated, 1u);
    const auto rows = load(folder);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "B");
}

TEST_F(IndexMerge, KindIsPartOfTheKey) {
    const auto result = merge(folder, {row("5", "2026-01-01", "expense"),
                                       row("5", "2026-01-01", "income", "", std::string(KIND_INCOME))});
    EXPECT_EQ(result.added, 2u);
    EXPECT_EQ(load(folder).size(), 2u);
}

// The stored pair is reduced to one row without adding to the count; only mark 2 is new.
TEST_F(IndexMerge, DuplicateStoredRowsCollapseToTheLaterOne) {
    test::write_bytes(file(), "mark;kind;name\r\n1;ΕΞΟΔΑ;earlier\r\n1;ΕΞΟΔΑ;later\r\n");
    const auto result = merge(folder, {row("2", "")});
    EXPECT_EQ(result.added, 1u);
    const auto rows = load(folder);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].mark, "1");
    EXPECT_EQ(rows[0].name, "later");
}

// Empty dates come first because an empty text sorts before any other. The kind is compared before
// the mark, so the income row "1" ends up last on its date despite the smallest mark.
TEST_F(IndexMerge, SortsByDateKindMarkWithEmptyDatesFirst) {
    ASSERT_TRUE(
        merge(folder, {row("9", "2026-02-01"), row("10", "2026-02-01"), row("3", ""),
                       row("1", "2026-02-01", "", "", std::string(KIND_INCOME)), row("2", "2025-12-31")})
            .ok());
    std::vector<std::string> marks;
    for (const auto& r : load(folder)) marks.push_back(r.mark);
    // Text order: "10" < "9"; ΕΞΟΔΑ < ΕΣΟΔΑ by code point.
    EXPECT_EQ(marks, (std::vector<std::string>{"3", "2", "10", "9", "1"}));
}

// The merge rules written plainly, as the reference for many random merges.
std::pair<std::vector<IndexRow>, MergeResult> merged_by_rules(const std::vector<IndexRow>& stored,
                                                              const std::vector<IndexRow>& incoming) {
    // Mark and kind together form the key. The order of this map does not matter, since the rows
    // are sorted again below.
    std::map<std::pair<std::string, std::string>, IndexRow> by_key;
    for (const auto& r : stored) by_key[{r.mark, r.kind}] = r;  // the later stays
    MergeResult counts;
    for (const auto& r : incoming) {
        // Only incoming rows are skipped for want of a mark; a stored one would be kept, so
        // callers must pass stored rows that have marks. Nothing is trimmed here, so the input
        // must come without outer blanks.
        if (r.mark.empty()) continue;
        // A row already present is left as it is, and the iterator then points to it for the
        // field-by-field comparison.
        auto [it, inserted] = by_key.try_emplace({r.mark, r.kind}, r);
        if (inserted) {
            ++counts.added;
            continue;
        }
        bool changed = false;
        // Mark and kind are compared too, but they are equal by the key and so never change.
        for (std::size_t c = 0; c < COLUMN_COUNT; ++c) {
            if (!r.field(c).empty() && r.field(c) != it->second.field(c)) {
                it->second.field(c) = r.field(c);
                changed = true;
            }
        }
        counts.updated += changed ? 1 : 0;
    }
    std::vector<IndexRow> rows;
    for (const auto& entry : by_key) rows.push_back(entry.second);
    // Date, kind and mark together are unique because the key is, so the order is fully determined
    // even though the sort is not stable.
    std::sort(rows.begin(), rows.end(), [](const IndexRow& a, const IndexRow& b) {
        return std::tie(a.date, a.kind, a.mark) < std::tie(b.date, b.kind, b.mark);
    });
    return {rows, counts};
}

// Marks come from only 40 numbers and about one in nine is empty, so rows often meet the same key,
// both within a batch and against the stored ones.
std::vector<IndexRow> random_rows(std::mt19937& rng, int count) {
    const char* dates[] = {"", "2026-01-01", "2026-01-02", "2026-02-28", "2025-12-31"};
    // Texts a spreadsheet would run, and an apostrophe of the supplier's own, among them.
    const char* names[] = {"", "Α;Β", "\"Q\"", "ΔΕΗ", "line\r\nbreak", "=1+2", "'-x", "'Α", "@\"Q\";"};
    std::vector<IndexRow> rows;
    for (int i = 0; i < count; ++i) {
        // The draws stand in one argument list, whose order of evaluation C++ leaves open: a seed
        // repeats its rows with the same build, but may give others with another compiler.
        IndexRow r =
            row(rng() % 9 == 0 ? "" : std::to_string(rng() % 40), dates[rng() % 5],
                names[rng() % std::size(names)], rng() % 2 ? "" : "https://x.gr/" + std::to_string(rng() % 3),
                std::string(rng() % 4 ? KIND_EXPENSE : KIND_INCOME));
        // The cast must come before the subtraction: the draw is unsigned, and 0 - 2 would wrap to
        // a huge number instead of giving -2. Amounts run from -2 to 2, so negative ones reach the
        // file as well.
        r.gross = rng() % 2 ? "" : std::to_string(static_cast<int>(rng() % 5) - 2);
        rows.push_back(std::move(r));
    }
    return rows;
}

// Merges into an index a merge wrote (read twice and copied through) and into one
// written by hand out of order or with a key twice (read whole) both follow the rules.
TEST_F(IndexMerge, ManyRandomMergesFollowTheRules) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        // A fresh generator for each seed lets a failing round be repeated alone from the number
        // in the message.
        std::mt19937 rng(seed);
        std::error_code ec;
        std::filesystem::remove(file(), ec);
        std::vector<IndexRow> stored;
        // Ten of the forty rounds start from a hand-written file.
        const bool by_hand = seed % 4 == 0;
        if (by_hand) {
            // Rows without a mark are left out because merged_by_rules would keep them among the
            // stored rows. Repeated keys stay in.
            for (auto& r : random_rows(rng, 30))
                if (!r.mark.empty()) stored.push_back(std::move(r));
            std::reverse(stored.begin(), stored.end());
            test::write_bytes(file(), format_index(stored));
        } else {
            const auto first = random_rows(rng, 30);
            stored = merged_by_rules({}, first).first;
            ASSERT_TRUE(merge(folder, first).ok());
            // An assertion, because the second merge is judged against these rows and would mean
            // nothing if they were already wrong.
            ASSERT_EQ(load(folder), stored) << "seed " << seed;
        }
        const auto incoming = random_rows(rng, 12);
        const auto [expected, counts] = merged_by_rules(stored, incoming);
        const auto result = merge(folder, incoming);
        ASSERT_TRUE(result.ok()) << *result.error;
        EXPECT_EQ(result.added, counts.added) << "seed " << seed;
        EXPECT_EQ(result.updated, counts.updated) << "seed " << seed;
        EXPECT_EQ(load(folder), expected) << "seed " << seed;
        // Equal rows are not enough: the bytes also show quoting, order and the guard before
        // formula characters, which loading would hide.
        EXPECT_EQ(test::read_bytes(file()), format_index(expected)) << "seed " << seed;
    }
}

TEST_F(IndexMerge, ExtraColumnsAreDroppedAndTheStandardFormWritten) {
    test::write_bytes(file(), "url;extra;mark;kind\nhttps://x.gr;junk;1;ΕΞΟΔΑ\n");
    ASSERT_TRUE(merge(folder, {row("1", "2026-01-01")}).ok());
    const std::string text = test::read_bytes(file());
    // The stored link survives while the incoming date fills an empty field; the unknown column
    // and its value are gone.
    EXPECT_EQ(text,
              "\xEF\xBB\xBFMARK;Είδος;Ημερομηνία;ΑΦΜ;Επωνυμία;Τύπος;Σειρά;Αριθμός;Καθαρή αξία;ΦΠΑ;Συνολική "
              "αξία;Link\r\n"
              "1;ΕΞΟΔΑ;2026-01-01;;;;;;;;;https://x.gr\r\n");
    // The work file must not remain after a successful merge.
    EXPECT_FALSE(std::filesystem::exists(folder / platform::to_path("ΕΥΡΕΤΗΡΙΟ.csv.tmp")));
}

TEST_F(IndexMerge, AnUndecodableIndexIsSetAsideNotDestroyed) {
    const std::string legacy = "MARK;\xC5\xF0\xF9\xED\xF5\xEC\xDF\xE1\r\n1;\xC1\xC2\xC3\r\n";  // Windows-1253
    test::write_bytes(file(), legacy);
    EXPECT_TRUE(load(folder).empty());

    MergeOptions options;
    // Fixed once and used for both merges, so the two files set aside get names for the same
    // moment and must be told apart in another way.
    options.now = std::chrono::system_clock::now();
    const auto result = merge(folder, {row("2", "2026-01-01")}, options);
    ASSERT_TRUE(result.ok()) << *result.error;
    EXPECT_EQ(result.added, 1u);
    EXPECT_EQ(load(folder).size(), 1u);

    std::vector<std::filesystem::path> set_aside;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (platform::from_path(entry.path().filename()).find(".unreadable-") != std::string::npos)
            set_aside.push_back(entry.path());
    ASSERT_EQ(set_aside.size(), 1u);
    EXPECT_EQ(test::read_bytes(set_aside[0]), legacy);
    const std::string name = platform::from_path(set_aside[0].filename());
    // Finding the prefix at position 0 means the name starts with it; what follows, up to the
    // ending, is left open.
    EXPECT_EQ(name.rfind("ΕΥΡΕΤΗΡΙΟ.unreadable-", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".csv");

    // A second unreadable file the same second gets a name of its own.
    test::write_bytes(file(), legacy);
    ASSERT_TRUE(merge(folder, {row("3", "2026-01-01")}, options).ok());
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        count += platform::from_path(entry.path().filename()).find(".unreadable-") != std::string::npos;
    EXPECT_EQ(count, 2);
}

// The folder in the way holds a child, so a plain remove cannot clear it either. The merge must
// report the error and leave the bytes of the old index untouched.
TEST_F(IndexMerge, WriteFailureIsReportedAndTheOldIndexStays) {
    ASSERT_TRUE(merge(folder, {row("1", "2026-01-01")}).ok());
    const std::string before = test::read_bytes(file());
    // The work file's place is taken by a folder, so the new file cannot be written.
    std::filesystem::create_directories(folder / platform::to_path("ΕΥΡΕΤΗΡΙΟ.csv.tmp") / "x");
    const auto result = merge(folder, {row("2", "2026-01-01")});
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(test::read_bytes(file()), before);
}

// The lock file holds the process id of its owner as text. Here it is the test's own id, which is
// surely alive, so the lock may not be taken over.
TEST_F(IndexMerge, ALockHeldByALiveProcessMakesTheMergeWaitThenFail) {
    test::write_bytes(index_lock_path(folder), std::to_string(platform::current_pid()) + "\n");
    MergeOptions options;
    options.lock_wait = std::chrono::milliseconds(150);
    const auto start = std::chrono::steady_clock::now();
    const auto result = merge(folder, {row("1", "2026-01-01")}, options);
    // Only the lower limit is checked, so a slow machine cannot fail the test.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
    EXPECT_FALSE(result.ok());
    EXPECT_FALSE(std::filesystem::exists(file()));
    EXPECT_TRUE(std::filesystem::exists(index_lock_path(folder)));  // not ours to remove
}

TEST_F(IndexMerge, AbandonedLocksAreTakenOver) {
    MergeOptions options;
    // With no time to wait, the merge succeeds only if it sees at once that the lock is abandoned.
    options.lock_wait = std::chrono::milliseconds(0);
    // Holder gone (a process id that cannot exist).
    test::write_bytes(index_lock_path(folder), "2147483000\n");
    EXPECT_TRUE(merge(folder, {row("1", "2026-01-01")}, options).ok());
    EXPECT_FALSE(std::filesystem::exists(index_lock_path(folder)));
    // Holder alive but the lock far too old.
    test::write_bytes(index_lock_path(folder), std::to_string(platform::current_pid()) + "\n");
    // The owner is alive this time, so the age of one hour is the only ground for taking over.
    std::filesystem::last_write_time(index_lock_path(folder),
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    EXPECT_TRUE(merge(folder, {row("2", "2026-01-01")}, options).ok());
    EXPECT_EQ(load(folder).size(), 2u);
}

// Four threads write ten batches of twenty rows, and no mark repeats. A merge that read the index
// before another had finished writing would lose rows, and the total would fall short of 800.
TEST_F(IndexMerge, ConcurrentMergesKeepEveryWritersRows) {
    constexpr int WRITERS = 4, BATCHES = 10, PER_BATCH = 20;
    std::vector<std::thread> writers;
    std::atomic<int> failures{0};
    for (int w = 0; w < WRITERS; ++w) {
        // The writer number is captured by value because the loop goes on changing it; the rest is
        // shared by reference and lives until the threads are joined.
        writers.emplace_back([&, w] {
            for (int b = 0; b < BATCHES; ++b) {
                std::vector<IndexRow> rows;
                for (int i = 0; i < PER_BATCH; ++i)
                    rows.push_back(row(std::to_string(w) + "-" + std::to_string(b) + "-" + std::to_string(i),
                                       "2026-01-01"));
                // Failures are counted in an atomic and checked by the main thread after the join.
                if (!merge(folder, rows).ok()) ++failures;
            }
        });
    }
    for (auto& t : writers) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(load(folder).size(), static_cast<std::size_t>(WRITERS * BATCHES * PER_BATCH));
}

struct PdfPathCase {
    const char* kind;
    const char* date;
    const char* mark;
    const char* expected;  // relative to the client folder
};

// The folder fixture is already a test class, so only the parameter interface is added;
// TestWithParam would bring in a second test base.
class IndexPdfPath : public test::ClientFolder, public ::testing::WithParamInterface<PdfPathCase> {};

TEST_P(IndexPdfPath, FollowsTheDownloadLayout) {
    const auto& c = GetParam();
    IndexRow r = row(c.mark, c.date, "", "", c.kind);
    EXPECT_EQ(pdf_path(folder, r), folder / platform::to_path(c.expected));
}

// The month comes from the date without its day, and a missing date gives 0000-00. Income has a
// folder of its own above the month; any other kind shown here, including the lower-case "εσοδα",
// goes straight under the client folder.
INSTANTIATE_TEST_SUITE_P(Cases, IndexPdfPath,
                         ::testing::Values(PdfPathCase{"ΕΞΟΔΑ", "2026-06-15", "400001", "2026-06/400001.pdf"},
                                           PdfPathCase{"ΕΣΟΔΑ", "2026-06-15", "400001",
                                                       "ΕΣΟΔΑ/2026-06/400001.pdf"},
                                           PdfPathCase{"", "", "7", "0000-00/7.pdf"},
                                           PdfPathCase{"εσοδα", "2026-01-01", "7", "2026-01/7.pdf"}));

// Twenty pairs of date and mark are tried. A separator let through from either one would add a
// level, and the second parent would no longer be the client folder.
TEST_F(IndexMerge, OutsideDataNeverMakesThePdfPathLeaveTheMonthFolder) {
    for (const char* date : {"../../x", "..", "2026/06", "C:\\x"}) {
        for (const char* mark : {"../../evil", "..", "a/b", "a\\b", "CON"}) {
            const auto path = pdf_path(folder, row(mark, date));
            EXPECT_EQ(path.parent_path().parent_path(), folder) << date << " " << mark;
            // Needed beside the check above, since parent_path works on the text alone:
            // folder/../x.pdf also has the client folder as its second parent.
            EXPECT_NE(path.parent_path().filename(), "..");
            EXPECT_EQ(path.extension(), ".pdf");
        }
    }
}

}  // namespace
}  // namespace kivotos::index

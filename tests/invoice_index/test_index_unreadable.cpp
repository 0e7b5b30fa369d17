// An index, or its merge lock, that opens but cannot be read (the Linux stand-in, see
// support/failing_read.hpp): every reader says so, nothing is set aside or written.
#include <gtest/gtest.h>

#include "invoice_index/index_fixture.hpp"
#include "invoice_index/index_table.hpp"
#include "support/failing_read.hpp"

namespace kivotos::index {
namespace {

using test::row;

class UnreadableIndex : public test::ClientFolder {};

// Unlike bytes that are not the index's form, a read that fails says nothing of the
// file: merged from what could be read, the index would come out shorter. Nothing is
// set aside, nothing written.
TEST_F(UnreadableIndex, AMergeIsAnErrorAndTheIndexStaysAsItIs) {
    kivotos::test::make_failing_read_file(file());
    const auto result = merge(folder, {row("2", "2026-01-01")});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(*result.error, "cannot read " + platform::from_path(file()) + ": Input/output error");
    EXPECT_FALSE(result.set_aside);
    EXPECT_TRUE(kivotos::test::is_failing_read_file(file()));
    std::vector<std::string> others;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path() != file()) others.push_back(platform::from_path(entry.path().filename()));
    EXPECT_TRUE(others.empty()) << ::testing::PrintToString(others);  // no work file, the lock released
}

// A lock whose text cannot be read is never judged abandoned from a part of it.
TEST_F(UnreadableIndex, ALockThatCannotBeReadIsNeitherTakenOverNorRemoved) {
    kivotos::test::make_failing_read_file(index_lock_path(folder));
    MergeOptions options;
    options.lock_wait = std::chrono::milliseconds(100);
    options.lock_stale_after = std::chrono::hours(24);
    const auto result = merge(folder, {row("1", "2026-01-01")}, options);
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error->find("being written by another process"), std::string::npos) << *result.error;
    EXPECT_TRUE(kivotos::test::is_failing_read_file(index_lock_path(folder)));
    EXPECT_FALSE(std::filesystem::exists(file()));
}

// A read that fails is no empty index: the search and the count say so, with the
// system's cause, and keep no rows.
TEST_F(UnreadableIndex, TheSearchAndTheCountSayTheReadFailed) {
    kivotos::test::make_failing_read_file(file());
    IndexTable hits;
    hits.add(row("leftover", "2026-01-01"));
    const auto searched = search_file(folder, SearchFilter{}, hits);
    ASSERT_FALSE(searched);
    EXPECT_EQ(searched.error(), "Input/output error");
    EXPECT_EQ(searched.code(), std::errc::io_error);
    EXPECT_TRUE(hits.empty());
    const auto counted = count_rows(folder);
    ASSERT_FALSE(counted);
    EXPECT_EQ(counted.code(), std::errc::io_error);
    EXPECT_TRUE(load(folder).empty());
}

}  // namespace
}  // namespace kivotos::index

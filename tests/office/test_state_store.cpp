/*
 * Pins down how the office state behaves in memory and on disk. The state is a JSON object that
 * keeps the order of its members; their keys are a client's name, "::" and a member name, so many
 * checks compare order as well as values. A pending map is built from the state, edited, and
 * written back with put_into. Loading, saving, backups and checkpoints run on files in a temporary
 * folder. The checkpoint path outlives the call that sets it, so the test that uses it has to
 * clear it again.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "common/output.hpp"
#include "office/pending_map.hpp"
#include "office/state_store.hpp"
#include "support/log_lines.hpp"
#include "support/temp_dir.hpp"

namespace kivotos::office {
namespace {

using test::LogCatcher;
using test::TempDir;

// mktime wants years since 1900 and months from 0, so 2026, 6, 1 becomes 126, 5, 1. The -1 lets it
// work out daylight saving itself; noon keeps an hour's shift from moving the result to another
// date.
Clock::time_point local_noon(int y, int m, int d) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = m - 1;
    tm.tm_mday = d;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    return Clock::from_time_t(std::mktime(&tm));
}

// A first run has no file yet, so a missing one counts as success with an empty object, not as an
// error.
TEST(LoadState, MissingFileIsTheEmptyState) {
    TempDir dir;
    auto s = load_state(dir / "state.json");
    ASSERT_TRUE(s.ok());
    EXPECT_TRUE(s->is_object());
    EXPECT_TRUE(s->empty());
}

// An empty file is an error although a missing one is not. Valid JSON such as [1, 2], 42 or null
// fails too, because the state has to be an object. The bytes are compared afterwards so that a
// failed load cannot cost the user a file that might still be repaired by hand.
TEST(LoadState, BrokenOrNonObjectFilesAreErrorsAndStayUntouched) {
    for (const char* text : {"", "{\"a\": ", "[1, 2]", "\"text\"", "42", "null"}) {
        TempDir dir;
        dir.write("state.json", text);
        auto s = load_state(dir / "state.json");
        EXPECT_FALSE(s.ok()) << text;
        EXPECT_FALSE(s.error().empty());
        EXPECT_EQ(dir.read("state.json"), text);
    }
}

TEST(SaveState, RoundTripKeepsOrderAndGreekAndLeavesNoWorkFile) {
    TempDir dir;
    const auto path = dir / "state.json";
    State s = State::object();
    // Ω goes in before Α on purpose: a container that sorts its keys would swap them, and the text
    // check below would fail.
    set_saved_mark(s, "Ω πελάτης", 400000000123);
    PendingMap pending(s, "Α πελάτης");
    pending.set("400000000001", {"https://x/1", "2026-06-01"});
    pending.put_into(s);
    ASSERT_TRUE(save_state(path, s));
    // The second save meets an existing file, so replacing is exercised as well as creating.
    ASSERT_TRUE(save_state(path, s));
    EXPECT_FALSE(std::filesystem::exists(dir / "state.json.tmp"));
    const std::string text = dir.read("state.json");
    EXPECT_TRUE(
        text.starts_with("{\n  \"Ω πελάτης::RequestDocs\": 400000000123,\n  \"Α πελάτης::pending\": {"))
        << text;
    EXPECT_TRUE(text.ends_with("}")) << text;
    auto back = load_state(path);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, s);
    EXPECT_EQ(saved_mark(*back, "Ω πελάτης"), 400000000123);
}

TEST(SaveState, BomOnReadIsAccepted) {
    TempDir dir;
    // The three bytes of a UTF-8 byte-order mark, which some editors put first, must be skipped
    // before parsing.
    dir.write("state.json", "\xEF\xBB\xBF{\"A::RequestDocs\": 5}");
    auto s = load_state(dir / "state.json");
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(saved_mark(*s, "A"), 5);
}

// Text that is no number, null and a missing member all read as 0. The last number is the largest
// signed 64-bit value: passing it through a double would round it, so the exact comparison shows
// that marks stay integers.
TEST(SavedMark, NumberOrDigitsElseZero) {
    State s = State::parse(R"({"a::RequestDocs": 7, "b::RequestDocs": "9", "c::RequestDocs": "x",
                               "d::RequestDocs": null, "e::RequestDocs": 9223372036854775807})");
    EXPECT_EQ(saved_mark(s, "a"), 7);
    EXPECT_EQ(saved_mark(s, "b"), 9);
    EXPECT_EQ(saved_mark(s, "c"), 0);
    EXPECT_EQ(saved_mark(s, "d"), 0);
    EXPECT_EQ(saved_mark(s, "e"), 9223372036854775807LL);
    EXPECT_EQ(saved_mark(s, "missing"), 0);
}

// A pending entry is stored either as a bare link string or as an object with url and date. Both
// read as a PendingEntry, the bare one with an empty date.
TEST(PendingMap, OlderBareLinkFormIsReadAndRewrittenAsObject) {
    State s = State::parse(
        R"({"A::pending": {"1": "https://old/link", "2": {"url": "https://new", "date": "2026-06-02"}}})");
    auto items = read_pending(s, "A");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].mark, "1");
    EXPECT_EQ(items[0].entry, (PendingEntry{"https://old/link", ""}));
    EXPECT_EQ(items[1].entry, (PendingEntry{"https://new", "2026-06-02"}));
    EXPECT_EQ(pending_count(s, "A"), 2u);

    PendingMap map(s, "A");
    EXPECT_EQ(map.items()[0].entry, items[0].entry);
    // Setting an entry, even to the value just read, turns the stored string into the object form
    // without moving it.
    map.set("1", items[0].entry);
    map.put_into(s);
    EXPECT_EQ(s["A::pending"]["1"], State::parse(R"({"url": "https://old/link", "date": ""})"));
    EXPECT_EQ(s["A::pending"].begin().key(), "1");  // position kept

    EXPECT_TRUE(map.remove("1"));
    EXPECT_FALSE(map.remove("1"));
    // A client without a pending member gives an empty map, so removing from it just reports
    // false.
    EXPECT_FALSE(PendingMap(s, "nobody").remove("1"));
    map.put_into(s);
    EXPECT_EQ(pending_count(s, "A"), 1u);
}

TEST(PendingMap, PutIntoAppendsANewMemberAtTheEndEvenWhenEmpty) {
    State s = State::object();
    set_saved_mark(s, "A", 1);
    PendingMap b(s, "B");
    b.set("2", {"u2", ""});
    b.set("1", {"u1", "2026-01-01"});
    // The order stays "2", "1": neither sorted by mark nor moved by the later set, which only
    // replaces the url.
    b.set("2", {"again", ""});  // an existing entry keeps its place
    b.put_into(s);
    // An empty pending map still writes "A::pending" as {}, and a new member goes to the end even
    // though A already has another one further up.
    PendingMap(s, "A").put_into(s);
    std::vector<std::string> keys;
    for (const auto& [k, v] : s.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"A::RequestDocs", "B::pending", "A::pending"}));
    EXPECT_TRUE(s["A::pending"].is_object());
    EXPECT_EQ(s["A::pending"].size(), 0u);
    auto items = read_pending(s, "B");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].mark, "2");
    EXPECT_EQ(items[0].entry.url, "again");
}

// The retry's order: a target moved behind the others keeps its stored form there.
TEST(PendingMap, MoveToEndKeepsTheEntryAsStored) {
    State s = State::parse(
        R"({"A::pending": {"1": "https://old", "2": {"url": "u2", "date": ""}, "3": {"url": "u3", "date": ""}}})");
    PendingMap map(s, "A");
    map.move_to_end("1");
    // A mark that is not in the map is ignored.
    map.move_to_end("none");
    map.put_into(s);
    std::vector<std::string> marks;
    for (const auto& [k, v] : s["A::pending"].items()) marks.push_back(k);
    EXPECT_EQ(marks, (std::vector<std::string>{"2", "3", "1"}));
    // Moving is not setting: the bare string is still a bare string in its new place.
    EXPECT_EQ(s["A::pending"]["1"], "https://old");
}

// A file of zero bytes is treated like no file, and the backup folder is not even created.
TEST(BackupState, EmptyOrMissingStateMakesNoBackup) {
    TempDir dir;
    EXPECT_FALSE(backup_state(dir / "state.json").has_value());
    dir.write("state.json", "");
    EXPECT_FALSE(backup_state(dir / "state.json").has_value());
    EXPECT_FALSE(std::filesystem::exists(dir / ".αντιγραφα_state"));
}

TEST(BackupState, OneCopyPerDaySevenKept) {
    TempDir dir;
    const auto path = dir / "state.json";
    const auto backups = dir / ".αντιγραφα_state";
    LogCatcher log;
    // Eight days make one copy more than the seven that are kept. Each file holds its day's
    // number, so a copy shows which run it came from.
    for (int day = 1; day <= 8; ++day) {
        dir.write("state.json", "{\"day\": " + std::to_string(day) + "}");
        const auto made = backup_state(path, local_noon(2026, 6, day));
        ASSERT_TRUE(made.has_value());
        EXPECT_EQ(made->filename().string(), "state-2026-06-0" + std::to_string(day) + ".json");
    }
    EXPECT_EQ(log.lines().size(), 8u);
    EXPECT_EQ(
        log.lines()[0],
        "Κρατήθηκε αντίγραφο ασφαλείας: state-2026-06-01.json (τα 7 τελευταία μένουν στο .αντιγραφα_state).");
    // The eighth copy removed the oldest.
    EXPECT_FALSE(std::filesystem::exists(backups / "state-2026-06-01.json"));
    EXPECT_TRUE(std::filesystem::exists(backups / "state-2026-06-02.json"));

    // A second run on the same day keeps the morning's copy but still prunes.
    test::write_text_file(backups / "state-2020-01-01.json", "{}");
    // New content on the same day: had the copy been made again, it would hold "later" instead of
    // 8.
    dir.write("state.json", "{\"day\": \"later\"}");
    log.clear();
    const auto again = backup_state(path, local_noon(2026, 6, 8));
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(test::read_text_file(*again), "{\"day\": 8}");
    // This file was written last but carries the oldest date in its name, so pruning has to go by
    // name and not by modification time.
    EXPECT_FALSE(std::filesystem::exists(backups / "state-2020-01-01.json"));
    int count = 0;
    for (const auto& e : std::filesystem::directory_iterator(backups)) count += e.is_regular_file();
    EXPECT_EQ(count, 7);
}

// A plain file occupies the backup folder's name, so the folder cannot be made. The caller gets no
// path and the log one warning, but nothing is thrown.
TEST(BackupState, FileErrorIsAWarningOnly) {
    TempDir dir;
    dir.write("state.json", "{}");
    dir.write(".αντιγραφα_state", "a file where the folder should be");
    LogCatcher log;
    EXPECT_FALSE(backup_state(dir / "state.json").has_value());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.lines()[0].starts_with("Προειδοποίηση: δεν κρατήθηκε αντίγραφο του state.json ("))
        << log.lines()[0];
}

TEST(Checkpoint, DoesNothingUntilThePathIsSetAndNeverFails) {
    TempDir dir;
    State s = State::object();
    set_saved_mark(s, "A", 3);
    // Cleared first, so that the result does not depend on a path set earlier in the process.
    set_checkpoint_path(std::nullopt);
    checkpoint(s, "A");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

    set_checkpoint_path(dir / "state.json");
    checkpoint(s, "A");
    EXPECT_EQ(dir.read("state.json"), "{\n  \"A::RequestDocs\": 3\n}");

    // The parent folder does not exist, so the write fails; the checkpoint logs that and returns
    // normally.
    set_checkpoint_path(dir / "missing" / "state.json");
    LogCatcher log;
    checkpoint(s, "A");
    // Cleared before the assertions: a failing ASSERT leaves the test at once and would leave
    // later code a path in a deleted folder.
    set_checkpoint_path(std::nullopt);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.lines()[0].starts_with("  Προειδοποίηση: δεν γράφτηκε ενδιάμεσα το state.json ("))
        << log.lines()[0];
}

// What the window's rename and sync reset read and change of a client's members.
TEST(ClientMembers, SyncMemoryRenameAndForget) {
    struct Case {
        const char* mark;  // the JSON of A::RequestDocs
        bool holds;
    };
    // Null, zero and blank text mean that nothing is remembered, also with spaces around the 0.
    // Any other value in the table counts as a mark, even "x", which saved_mark reads as 0.
    for (const auto& c : std::vector<Case>{{"null", false},
                                           {"0", false},
                                           {"\" 0 \"", false},
                                           {"\"  \"", false},
                                           {"400000000001", true},
                                           {"\"400000000001\"", true},
                                           {"\"x\"", true},
                                           {"[]", true}}) {
        const State s = State::parse(std::string(R"({"A::RequestDocs": )") + c.mark + "}");
        EXPECT_EQ(sync_memory(s, "A").mark, c.holds) << c.mark;
        EXPECT_EQ(sync_memory(s, "A").empty(), !c.holds) << c.mark;
    }

    // "AB" begins with "A", so a client's members must be matched by the name together with "::",
    // not by the bare name.
    State s = State::parse(R"({"A::RequestDocs": 5, "AB::RequestDocs": 6, "A::RequestTransmittedDocs": "7",
        "A::pending": {"1": "u", "2": "v"}, "A::income_pending": ["x"], "A::last_run": {}, "B::pending": {}})");
    const SyncMemory memory = sync_memory(s, "A");
    EXPECT_TRUE(memory.mark && memory.income_mark);
    EXPECT_EQ(memory.pending, 2u);
    EXPECT_EQ(memory.income_pending, 1u);
    EXPECT_TRUE(sync_memory(s, "B").empty());
    EXPECT_FALSE(is_client_key("AB::RequestDocs", "A"));
    EXPECT_FALSE(is_client_key("A::", "A"));

    State kept = s;
    // With true the two pending lists survive and the removed keys come back in the state's order.
    // With false, below, all five members of A go, and AB and B are not counted.
    EXPECT_EQ(forget_client_sync(kept, "A", true),
              (std::vector<std::string>{"A::RequestDocs", "A::RequestTransmittedDocs", "A::last_run"}));
    EXPECT_TRUE(kept.contains("A::pending") && kept.contains("A::income_pending") &&
                kept.contains("AB::RequestDocs"));
    EXPECT_EQ(forget_client_sync(s, "A", false).size(), 5u);

    State renamed = State::parse(R"({"A::RequestDocs": 5, "B::pending": {}, "A::pending": {"1": "u"}})");
    // Renamed members move to the end in their old relative order, which is why B::pending, once
    // between them, now comes first.
    EXPECT_EQ(rename_client_members(renamed, "A", "Α νέο"), 2u);
    std::vector<std::string> keys;
    for (const auto& [k, v] : renamed.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"B::pending", "Α νέο::RequestDocs", "Α νέο::pending"}));
    EXPECT_EQ(renamed["Α νέο::pending"]["1"], "u");
}

}  // namespace
}  // namespace kivotos::office

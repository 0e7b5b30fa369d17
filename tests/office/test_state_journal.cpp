#include <gtest/gtest.h>

#include <functional>

#include "office/pending_map.hpp"
#include "office/state_journal.hpp"
#include "office/state_store.hpp"
#include "support/failing_read.hpp"
#include "support/temp_dir.hpp"

namespace kivotos::office {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

// One edit of a client's pending map, as a pass makes it.
void set_pending(State& s, const std::string& name, const std::string& mark, const PendingEntry& entry) {
    PendingMap map(s, name);
    map.set(mark, entry);
    map.put_into(s);
}

// An office as a run finds it: three clients with marks and pending maps.
State office_state() {
    State s = State::object();
    for (const char* name : {"Άλφα Α.Ε.", "Βήτα", "Γάμμα Ο.Ε."}) {
        set_saved_mark(s, name, 400000000100);
        set_pending(s, name, "400000000001", {"https://x/1", "2026-06-01"});
    }
    return s;
}

// The bytes a whole save of `state` gives.
std::string whole_text(const State& state) {
    TempDir other;
    EXPECT_TRUE(save_state(other / "state.json", state));
    return other.read("state.json");
}

// A run in this process: state.json written whole as the run starts, as the worker's
// first save does.
struct RunningOffice {
    TempDir dir;
    fs::path path = dir / "state.json";
    State state = office_state();

    RunningOffice() {
        EXPECT_TRUE(save_state(path, state));
        set_checkpoint_path(path);
        EXPECT_TRUE(save_client_state(path, state, "Άλφα Α.Ε."));  // the run's first save: whole
        set_checkpoint_path(std::nullopt);
    }
    State loaded() const {
        auto s = load_state(path);
        EXPECT_TRUE(s.ok()) << s.error();
        return s ? *s : State();
    }
    bool has_journal() const { return fs::exists(journal_path(path)); }
};

TEST(StateJournal, EveryLoadSeesWhatTheClientSavesMadeInOrder) {
    struct Step {
        const char* what;
        const char* client;
        std::function<void(State&)> change;
    };
    const std::vector<Step> steps = {
        {"a new mark", "Άλφα Α.Ε.", [](State& s) { set_saved_mark(s, "Άλφα Α.Ε.", 400000000200); }},
        {"a pending entry added", "Βήτα",
         [](State& s) {
             set_pending(s, "Βήτα", "400000000150", {"https://y/150", "2026-12-30"});
         }},
        {"the same member again", "Άλφα Α.Ε.",
         [](State& s) { set_saved_mark(s, "Άλφα Α.Ε.", 400000000300); }},
        {"a pending entry removed", "Άλφα Α.Ε.",
         [](State& s) {
             PendingMap map(s, "Άλφα Α.Ε.");
             map.remove("400000000001");
             map.put_into(s);
         }},
        {"a client new to the state", "Δέλτα \"με\" εισαγωγικά\n",
         [](State& s) {
             set_saved_mark(s, "Δέλτα \"με\" εισαγωγικά\n", 400000000007);
             PendingMap(s, "Δέλτα \"με\" εισαγωγικά\n").put_into(s);
         }},
        {"a member removed", "Γάμμα Ο.Ε.",
         [](State& s) { s.erase(state_key("Γάμμα Ο.Ε.", SUFFIX_PENDING)); }},
        {"broken UTF-8 in a link", "Βήτα",
         [](State& s) {
             set_pending(s, "Βήτα", "400000000151", {"https://y/\xff", ""});
         }},
        {"nothing changed", "Βήτα", [](State&) {}},
    };
    RunningOffice run;
    const std::string whole_before = run.dir.read("state.json");
    for (const auto& step : steps) {
        step.change(run.state);
        ASSERT_TRUE(save_client_state(run.path, run.state, step.client)) << step.what;
        // What a load gives is what a whole save would have written, order included.
        EXPECT_EQ(run.loaded(), State::parse(whole_text(run.state))) << step.what;
        EXPECT_EQ(run.dir.read("state.json"), whole_before) << step.what << ": written whole";
    }
    EXPECT_TRUE(run.has_journal());

    // The run's closing save folds the journal in.
    ASSERT_TRUE(save_state(run.path, run.state));
    EXPECT_FALSE(run.has_journal());
    EXPECT_EQ(run.dir.read("state.json"), whole_text(run.state));
}

TEST(StateJournal, ALineCutOffAndAnythingAfterItAreIgnored) {
    RunningOffice run;
    set_saved_mark(run.state, "Βήτα", 400000000222);
    ASSERT_TRUE(save_client_state(run.path, run.state, "Βήτα"));
    const State saved = run.state;
    const std::string journal = test::read_text_file(journal_path(run.path));
    for (const std::string& tail :
         {std::string(R"({"set":"Βήτα::RequestDocs","value":4000)"),
          std::string("not json\n") + journal_set_line("Βήτα::RequestDocs", 1),
          std::string(R"({"set":"Βήτα::RequestDocs"})") + "\n",
          std::string(R"({"remove":7})") + "\n" + journal_remove_line("Βήτα::RequestDocs")}) {
        test::write_text_file(journal_path(run.path), journal + tail);
        EXPECT_EQ(run.loaded(), saved) << tail;
    }
}

TEST(StateJournal, AJournalOfAnotherStateFileIsIgnoredAndSettledAway) {
    // Once applied by hand-restoring a backup, the journal of the replaced file names
    // members it no longer should change; a journal without a state.json, or with a
    // first line that is not ours, belongs to none.
    const std::vector<std::pair<const char*, std::function<void(RunningOffice&)>>> cases = {
        {"state.json put back from a backup",
         [](RunningOffice& r) { r.dir.write("state.json", "{\"Άλφα Α.Ε.::RequestDocs\": 5}"); }},
        {"state.json removed", [](RunningOffice& r) { fs::remove(r.path); }},
        {"a first line not of a journal",
         [](RunningOffice& r) {
             test::write_text_file(journal_path(r.path), journal_set_line("Άλφα Α.Ε.::RequestDocs", 9));
         }},
        {"a first line of a newer format",
         [](RunningOffice& r) {
             auto text = test::read_text_file(journal_path(r.path));
             text.replace(text.find("\":1,"), 4, "\":2,");
             test::write_text_file(journal_path(r.path), text);
         }},
    };
    for (const auto& [what, change] : cases) {
        RunningOffice run;
        set_saved_mark(run.state, "Άλφα Α.Ε.", 400000000999);
        ASSERT_TRUE(save_client_state(run.path, run.state, "Άλφα Α.Ε."));
        change(run);
        const std::string state_text = run.dir.read("state.json");
        const State plain = fs::exists(run.path) ? State::parse(state_text) : State::object();
        EXPECT_EQ(run.loaded(), plain) << what;

        settle_state_journal(run.path);
        EXPECT_FALSE(run.has_journal()) << what;
        EXPECT_EQ(run.dir.read("state.json"), state_text) << what;
    }
}

TEST(StateJournal, SettlingFoldsALeftJournalInBeforeTheBackup) {
    RunningOffice run;
    set_saved_mark(run.state, "Γάμμα Ο.Ε.", 400000000444);
    ASSERT_TRUE(save_client_state(run.path, run.state, "Γάμμα Ο.Ε."));
    // The run is killed here; the next one settles first.
    settle_state_journal(run.path);
    EXPECT_FALSE(run.has_journal());
    EXPECT_EQ(run.dir.read("state.json"), whole_text(run.state));
    const auto backup = backup_state(run.path);
    ASSERT_TRUE(backup.has_value());
    EXPECT_EQ(saved_mark(State::parse(test::read_text_file(*backup)), "Γάμμα Ο.Ε."), 400000000444);
}

TEST(StateJournal, GrownToHalfTheStateItIsFoldedIntoAWholeSave) {
    RunningOffice run;
    // Each save writes Βήτα's whole pending map again, so the journal passes its 256 KiB
    // (the floor, for a state this small) within the loop.
    std::uintmax_t largest = 0;
    bool folded = false;
    for (int i = 0; i < 100; ++i) {
        set_pending(run.state, "Βήτα", std::to_string(400000001000 + i),
                    {"https://y/" + std::string(40, 'a'), "2026-12-30"});
        ASSERT_TRUE(save_client_state(run.path, run.state, "Βήτα"));
        if (!run.has_journal()) {
            folded = true;
            EXPECT_EQ(run.dir.read("state.json"), whole_text(run.state)) << i;
        } else {
            largest = std::max(largest, fs::file_size(journal_path(run.path)));
        }
        ASSERT_EQ(run.loaded(), run.state) << i;
    }
    EXPECT_TRUE(folded);
    EXPECT_LE(largest, 256u * 1024u);
}

TEST(StateJournal, AJournalThatCannotBeWrittenMakesTheSaveWhole) {
    RunningOffice run;
    set_saved_mark(run.state, "Άλφα Α.Ε.", 400000000500);
    ASSERT_TRUE(save_client_state(run.path, run.state, "Άλφα Α.Ε."));
    // Removed under the run, as another program might: appending makes no new file.
    fs::remove(journal_path(run.path));
    set_saved_mark(run.state, "Άλφα Α.Ε.", 400000000600);
    ASSERT_TRUE(save_client_state(run.path, run.state, "Άλφα Α.Ε."));
    EXPECT_EQ(run.dir.read("state.json"), whole_text(run.state));
    EXPECT_FALSE(run.has_journal());

    // A journal left that a whole save could neither remove nor read might still name
    // state.json's new bytes and apply its lines again: the save says so.
    set_saved_mark(run.state, "Άλφα Α.Ε.", 400000000700);
    ASSERT_TRUE(save_client_state(run.path, run.state, "Άλφα Α.Ε."));
    ASSERT_TRUE(run.has_journal());
    const fs::path journal = journal_path(run.path);
    fs::remove(journal);
    fs::create_directory(journal);
    test::write_text_file(journal / "a file", "so that the folder cannot be removed");
    EXPECT_FALSE(save_state(run.path, run.state).ok());
    fs::remove_all(journal);
    EXPECT_TRUE(save_state(run.path, run.state));
    EXPECT_EQ(run.loaded(), run.state);
}

TEST(StateJournal, AJournalThatCannotBeReadFailsTheLoad) {
    RunningOffice run;
    set_saved_mark(run.state, "Βήτα", 400000000800);
    ASSERT_TRUE(save_client_state(run.path, run.state, "Βήτα"));
    fs::remove(journal_path(run.path));
    test::make_failing_read_file(journal_path(run.path));
    auto loaded = load_state(run.path);
    ASSERT_FALSE(loaded.ok());
    EXPECT_NE(loaded.error().find("state.json.journal"), std::string::npos) << loaded.error();
    settle_state_journal(run.path);
    EXPECT_TRUE(test::is_failing_read_file(journal_path(run.path)));
}

TEST(StateJournal, ARunStartsWithAWholeSave) {
    // Another process (the window's rename, a period run) may have written the file
    // since this process last did: the first save of a run writes it whole.
    RunningOffice run;
    set_saved_mark(run.state, "Βήτα", 400000000900);
    ASSERT_TRUE(save_client_state(run.path, run.state, "Βήτα"));
    ASSERT_TRUE(run.has_journal());
    run.dir.write("state.json", whole_text(office_state()));
    fs::remove(journal_path(run.path));

    State next = run.loaded();
    set_saved_mark(next, "Γάμμα Ο.Ε.", 400000000901);
    set_checkpoint_path(run.path);
    checkpoint(next, "Γάμμα Ο.Ε.");
    set_checkpoint_path(std::nullopt);
    EXPECT_EQ(run.dir.read("state.json"), whole_text(next));
    EXPECT_FALSE(run.has_journal());
}

}  // namespace
}  // namespace kivotos::office

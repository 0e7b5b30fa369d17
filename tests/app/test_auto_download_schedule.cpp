// The daily automatic download's rules as a table, the settings in the window state
// file (old files included), and the scheduler driven by a set clock and a hand-fired
// timer.
#include <gtest/gtest.h>

#include "app/auto_download_schedule.hpp"
#include "app/auto_download_scheduler.hpp"

namespace kivotos::app {
namespace {

using Action = AutoDownloadDecision::Action;
using Reason = AutoDownloadReason;

Date day(const char* iso) {
    return *parse_iso_date(iso);
}

LocalMoment at(const char* iso, const char* time) {
    return {day(iso), *parse_time_of_day(time)};
}

AutoDownloadState on_at(const char* time, std::optional<Date> last_run = std::nullopt,
                        std::optional<Date> first_day = std::nullopt) {
    return {{true, *parse_time_of_day(time)}, last_run, first_day};
}

TEST(AutoDownloadRules, WhenTheDaysDownloadStarts) {
    struct Case {
        const char* what;
        AutoDownloadState state;
        LocalMoment now;
        bool job_running;
        bool just_opened;
        Action action;
        Reason reason;
    } cases[] = {
        {"setting off", {{false, 510}, {}, {}}, at("2026-12-30", "10:00"), false, true, Action::nothing, {}},
        {"before the time", on_at("08:30"), at("2026-12-30", "08:29"), false, false, Action::nothing, {}},
        {"the time reached", on_at("08:30"), at("2026-12-30", "08:30"), false, false, Action::start,
         Reason::time_reached},
        {"a tick late", on_at("08:30", day("2026-12-29")), at("2026-12-30", "08:31"), false, false,
         Action::start, Reason::time_reached},
        {"opened at the very minute", on_at("08:30"), at("2026-12-30", "08:30"), false, true, Action::start,
         Reason::time_reached},
        {"passed while closed", on_at("08:30", day("2026-12-29")), at("2026-12-30", "10:00"), false, true,
         Action::start, Reason::missed_while_closed},
        {"passed while closed, never run", on_at("08:30"), at("2026-12-30", "23:59"), false, true,
         Action::start, Reason::missed_while_closed},
        {"opened before the time",
         on_at("08:30", day("2026-12-29")),
         at("2026-12-30", "07:00"),
         false,
         true,
         Action::nothing,
         {}},
        {"a job running", on_at("08:30"), at("2026-12-30", "08:30"), true, false, Action::wait_for_job,
         Reason::time_reached},
        {"a restart on the same day",
         on_at("08:30", day("2026-12-30")),
         at("2026-12-30", "10:00"),
         false,
         true,
         Action::nothing,
         {}},
        {"clock set back within the day",
         on_at("08:30", day("2026-12-30")),
         at("2026-12-30", "08:30"),
         false,
         false,
         Action::nothing,
         {}},
        {"clock set back over midnight",
         on_at("08:30", day("2026-12-31")),
         at("2026-12-30", "09:00"),
         false,
         false,
         Action::nothing,
         {}},
        {"clock set back over midnight, not yet run",
         on_at("08:30", day("2026-12-30")),
         at("2026-12-30", "23:00"),
         false,
         false,
         Action::nothing,
         {}},
        {"clock moved forward over the time", on_at("08:30", day("2026-12-29")), at("2026-12-30", "09:00"),
         false, false, Action::start, Reason::time_reached},
        {"clock moved forward over midnight and the time", on_at("08:30", day("2026-12-29")),
         at("2027-01-02", "09:00"), false, false, Action::start, Reason::time_reached},
        {"turned on after the day's time",
         on_at("08:30", {}, day("2026-12-31")),
         at("2026-12-30", "10:00"),
         false,
         false,
         Action::nothing,
         {}},
        {"its first day", on_at("08:30", {}, day("2026-12-31")), at("2026-12-31", "08:30"), false, false,
         Action::start, Reason::time_reached},
        {"at midnight", on_at("00:00", day("2026-12-30")), at("2026-12-31", "00:00"), false, false,
         Action::start, Reason::time_reached},
    };
    for (const auto& c : cases) {
        const auto decision = decide_auto_download(c.state, c.now, c.job_running, c.just_opened);
        EXPECT_EQ(decision.action, c.action) << c.what;
        if (c.action != Action::nothing) {
            EXPECT_EQ(decision.reason, c.reason) << c.what;
        }
    }
}

TEST(AutoDownloadRules, AChangedSettingNeverStartsAtOnce) {
    const AutoDownloadState off{{false, 510}, day("2026-12-29"), {}};
    struct Case {
        const char* what;
        AutoDownloadState before;
        AutoDownloadSettings after;
        LocalMoment now;
        std::optional<Date> first_day;
        std::string text;
    } cases[] = {
        {"on before the time",
         off,
         {true, 510},
         at("2026-12-30", "08:00"),
         day("2026-12-30"),
         "Αυτόματη λήψη κάθε μέρα στις 08:30 — η πρώτη σήμερα."},
        {"on after the time",
         off,
         {true, 510},
         at("2026-12-30", "09:00"),
         day("2026-12-31"),
         "Αυτόματη λήψη κάθε μέρα στις 08:30 — η πρώτη αύριο."},
        {"on at the very minute",
         off,
         {true, 510},
         at("2026-12-30", "08:30"),
         day("2026-12-31"),
         "Αυτόματη λήψη κάθε μέρα στις 08:30 — η πρώτη αύριο."},
        {"time moved to one that passed",
         on_at("14:00", day("2026-12-29")),
         {true, 540},
         at("2026-12-30", "10:00"),
         day("2026-12-31"),
         "Αυτόματη λήψη κάθε μέρα στις 09:00 — η πρώτη αύριο."},
        {"time moved after today's run",
         on_at("08:30", day("2026-12-30")),
         {true, 720},
         at("2026-12-30", "10:00"),
         day("2026-12-30"),
         "Αυτόματη λήψη κάθε μέρα στις 12:00 — η πρώτη αύριο."},
        {"turned off",
         on_at("08:30", {}, day("2026-12-01")),
         {false, 510},
         at("2026-12-30", "10:00"),
         day("2026-12-01"),
         "Η αυτόματη λήψη απενεργοποιήθηκε."},
        {"the same setting again",
         on_at("08:30", {}, day("2026-12-01")),
         {true, 510},
         at("2026-12-30", "07:00"),
         day("2026-12-01"),
         "Αυτόματη λήψη κάθε μέρα στις 08:30 — η πρώτη σήμερα."},
    };
    for (const auto& c : cases) {
        const auto after = change_auto_download(c.before, c.after, c.now);
        EXPECT_EQ(after.settings.enabled, c.after.enabled) << c.what;
        EXPECT_EQ(after.settings.minute, c.after.minute) << c.what;
        EXPECT_EQ(after.first_day, c.first_day) << c.what;
        EXPECT_EQ(after.last_run, c.before.last_run) << c.what;
        EXPECT_EQ(auto_download_setting_text(after, c.now), c.text) << c.what;
        EXPECT_EQ(decide_auto_download(after, c.now, false, false).action, Action::nothing) << c.what;
    }
}

TEST(AutoDownloadRules, TimeOfDayText) {
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"08:30", 510}, {"00:00", 0}, {"23:59", 1439}, {"24:00", {}},  {"8:30", {}},  {"08:60", {}},
        {"08-30", {}},  {"", {}},     {" 08:30", {}},  {"08:30 ", {}}, {"0a:30", {}},
    };
    for (const auto& [text, minute] : cases) EXPECT_EQ(parse_time_of_day(text), minute) << text;
    EXPECT_EQ(format_time_of_day(0), "00:00");
    EXPECT_EQ(format_time_of_day(7 * 60 + 5), "07:05");
    EXPECT_EQ(format_time_of_day(1439), "23:59");
}

TEST(AutoDownloadRules, TextsSayWhenAndWhy) {
    EXPECT_EQ(auto_download_reason_text(Reason::time_reached, 510), "Αυτόματη λήψη της ημέρας (ώρα 08:30).");
    EXPECT_EQ(auto_download_reason_text(Reason::missed_while_closed, 510),
              "Αυτόματη λήψη της ημέρας (ώρα 08:30): η ώρα πέρασε όσο το πρόγραμμα ήταν κλειστό.");
    EXPECT_EQ(auto_download_wait_text(510),
              "Αυτόματη λήψη της ημέρας (ώρα 08:30): ξεκινά μόλις τελειώσει η εργασία που τρέχει.");
}

TEST(AutoDownloadSettingsFile, OldAndDamagedFilesGiveTheDefaults) {
    const nlohmann::json cases[] = {
        nlohmann::json::object(),
        {{"geometry", "1000x700+40+30"}, {"last_client", "Α"}},  // written before the setting existed
        {{"auto_download", "yes"}},
        {{"auto_download", {{"enabled", "true"}, {"time", "8:30"}, {"last_run", "2026-13-01"}}}},
        {{"auto_download", {{"enabled", 1}, {"time", 830}, {"last_run", 20261230}, {"first_day", nullptr}}}},
        nlohmann::json::array(),
    };
    for (const auto& file : cases) {
        const auto state = read_auto_download(file);
        EXPECT_FALSE(state.settings.enabled) << file.dump();
        EXPECT_EQ(state.settings.minute, DEFAULT_AUTO_DOWNLOAD_MINUTE) << file.dump();
        EXPECT_FALSE(state.last_run) << file.dump();
        EXPECT_FALSE(state.first_day) << file.dump();
    }
}

TEST(AutoDownloadSettingsFile, WrittenBesideTheOtherMembersAndReadBack) {
    nlohmann::json file = {{"geometry", "1000x700+40+30"}, {"last_client", "Α"}, {"from_a_newer_version", 7}};
    const AutoDownloadState state{{true, 7 * 60 + 5}, day("2026-12-30"), day("2026-12-29")};
    write_auto_download(file, state);
    EXPECT_EQ(file["geometry"], "1000x700+40+30");
    EXPECT_EQ(file["last_client"], "Α");
    EXPECT_EQ(file["from_a_newer_version"], 7);
    EXPECT_EQ(
        file["auto_download"],
        nlohmann::json(
            {{"enabled", true}, {"time", "07:05"}, {"last_run", "2026-12-30"}, {"first_day", "2026-12-29"}}));
    const auto back = read_auto_download(nlohmann::json::parse(file.dump()));
    EXPECT_TRUE(back.settings.enabled);
    EXPECT_EQ(back.settings.minute, 7 * 60 + 5);
    EXPECT_EQ(back.last_run, day("2026-12-30"));
    EXPECT_EQ(back.first_day, day("2026-12-29"));
}

// A timer whose ticks the test fires.
class HandTimer : public RepeatingTimer {
public:
    void start(std::chrono::milliseconds every, std::function<void()> tick) override {
        every_ = every;
        tick_ = std::move(tick);
    }
    bool started() const { return static_cast<bool>(tick_); }
    std::chrono::milliseconds every() const { return every_; }
    void fire() { tick_(); }

private:
    std::chrono::milliseconds every_{0};
    std::function<void()> tick_;
};

nlohmann::json schedule_file(const AutoDownloadState& state) {
    nlohmann::json file = nlohmann::json::object();
    write_auto_download(file, state);
    return file;
}

// A scheduler as the window has it: the file is a JSON object, the job a flag.
struct Harness {
    explicit Harness(nlohmann::json& file_) : file(file_) {
        auto hand = std::make_unique<HandTimer>();
        timer = hand.get();
        AutoDownloadScheduler::Hooks hooks;
        hooks.job_running = [this] { return job_running; };
        hooks.start_download = [this](const std::string& why) {
            // What a crash at this moment would leave behind.
            started.push_back({why, read_auto_download(file).last_run});
        };
        hooks.note = [this](const std::string& text) { notes.push_back(text); };
        hooks.save = [this] { write_auto_download(file, scheduler->state()); };
        scheduler = std::make_unique<AutoDownloadScheduler>(
            read_auto_download(file), [this] { return now; }, std::move(hand), std::move(hooks));
    }
    // A tick of the timer at `when`.
    void tick_at(const LocalMoment& when) {
        now = when;
        timer->fire();
    }
    // The window shown at `when`.
    void open_at(const LocalMoment& when) {
        now = when;
        scheduler->window_opened();
    }
    struct Start {
        std::string why;
        std::optional<Date> saved_last_run;
    };
    nlohmann::json& file;
    LocalMoment now;
    bool job_running = false;
    HandTimer* timer = nullptr;
    std::vector<Start> started;
    std::vector<std::string> notes;
    std::unique_ptr<AutoDownloadScheduler> scheduler;
};

TEST(AutoDownloadScheduler, ARestartOnTheSameDayDoesNotRunItAgain) {
    nlohmann::json file = schedule_file(on_at("08:30", day("2026-12-29")));
    {
        Harness first(file);
        first.now = at("2026-12-30", "10:00");
        first.scheduler->check();  // nothing before the window has been shown
        EXPECT_TRUE(first.started.empty());
        first.scheduler->window_opened();
        ASSERT_EQ(first.started.size(), 1u);
        EXPECT_EQ(first.started[0].why,
                  "Αυτόματη λήψη της ημέρας (ώρα 08:30): η ώρα πέρασε όσο το πρόγραμμα ήταν κλειστό.");
        // The day was in the file before the job started.
        EXPECT_EQ(first.started[0].saved_last_run, day("2026-12-30"));
        ASSERT_TRUE(first.timer->started());
        EXPECT_EQ(first.timer->every(), std::chrono::seconds(30));
        first.tick_at(at("2026-12-30", "10:01"));
        first.scheduler->window_opened();  // a second call changes nothing
        EXPECT_EQ(first.started.size(), 1u);
    }
    Harness second(file);
    second.open_at(at("2026-12-30", "10:05"));
    EXPECT_TRUE(second.started.empty());
    second.tick_at(at("2026-12-31", "08:29"));
    EXPECT_TRUE(second.started.empty());
    second.tick_at(at("2026-12-31", "08:30"));
    second.timer->fire();
    ASSERT_EQ(second.started.size(), 1u);
    EXPECT_EQ(second.started[0].why, "Αυτόματη λήψη της ημέρας (ώρα 08:30).");
}

TEST(AutoDownloadScheduler, ADueDownloadWaitsForTheRunningJob) {
    nlohmann::json file = schedule_file(on_at("08:30", day("2026-12-29")));
    Harness h(file);
    h.open_at(at("2026-12-30", "08:00"));
    h.job_running = true;
    h.tick_at(at("2026-12-30", "08:30"));
    h.timer->fire();
    EXPECT_TRUE(h.started.empty());
    EXPECT_EQ(h.notes, std::vector<std::string>{auto_download_wait_text(510)}) << "said once";
    EXPECT_FALSE(read_auto_download(file).last_run == day("2026-12-30"));
    h.job_running = false;
    h.now = at("2026-12-30", "08:47");
    h.scheduler->check();  // what the window does when a job ends
    ASSERT_EQ(h.started.size(), 1u);
    EXPECT_EQ(h.started[0].why, "Αυτόματη λήψη της ημέρας (ώρα 08:30).");
}

TEST(AutoDownloadScheduler, ClockChangesAcrossMidnight) {
    nlohmann::json file = schedule_file(on_at("08:30", day("2026-12-29")));
    Harness h(file);
    h.open_at(at("2026-12-31", "09:00"));
    ASSERT_EQ(h.started.size(), 1u);
    // Set back to the day before: that day's download is not made up for, nor is the
    // same day's run again when the clock comes back.
    for (const char* when : {"08:30", "12:00"}) h.tick_at(at("2026-12-30", when));
    h.tick_at(at("2026-12-31", "09:30"));
    EXPECT_EQ(h.started.size(), 1u);
    // Forward over a midnight and the time: once.
    h.tick_at(at("2027-01-03", "11:00"));
    h.timer->fire();
    EXPECT_EQ(h.started.size(), 2u);
}

TEST(AutoDownloadScheduler, ChangesAreSavedAndNeverStartAtOnce) {
    nlohmann::json file = nlohmann::json::object();
    Harness h(file);
    h.open_at(at("2026-12-30", "10:00"));
    EXPECT_EQ(h.scheduler->change({true, 510}), "Αυτόματη λήψη κάθε μέρα στις 08:30 — η πρώτη αύριο.");
    EXPECT_TRUE(read_auto_download(file).settings.enabled);
    h.timer->fire();
    EXPECT_TRUE(h.started.empty());
    EXPECT_EQ(h.scheduler->change({true, 11 * 60}), "Αυτόματη λήψη κάθε μέρα στις 11:00 — η πρώτη σήμερα.");
    EXPECT_EQ(read_auto_download(file).settings.minute, 11 * 60);
    h.tick_at(at("2026-12-30", "11:00"));
    EXPECT_EQ(h.started.size(), 1u);
}

}  // namespace
}  // namespace kivotos::app

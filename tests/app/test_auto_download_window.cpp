// The daily automatic download in the window, with a set clock and a hand-fired timer:
// it starts the whole run (pending retries and first syncs included, unlike the
// toolbar's download of all clients), after the first paint, once a day, after a running
// job; and the start at sign-in checkbox.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/app_main.hpp"
#include "app/app_window.hpp"
#include "app/startup_files.hpp"
#include "app_fixture.hpp"
#include "common/worker_options.hpp"
#include "platform/platform.hpp"
#include "support/temp_dir.hpp"

namespace kivotos::app {
namespace {
namespace fs = std::filesystem;
using test::DataFolder;

class HandTimer : public RepeatingTimer {
public:
    void start(std::chrono::milliseconds, std::function<void()> tick) override { tick_ = std::move(tick); }
    bool started() const { return static_cast<bool>(tick_); }
    void fire() { tick_(); }

private:
    std::function<void()> tick_;
};

LocalMoment at(const char* iso, int hour, int minute) {
    return {*parse_iso_date(iso), hour * 60 + minute};
}

class AutoDownloadWindow : public ::testing::Test {
protected:
    void SetUp() override {
        folder.write_clients({{"Α"}, {"Β"}});
        folder.write_state({{"Α::RequestDocs", 5}, {"Β::RequestDocs", 7}});
    }
    // A window whose jobs run the echo worker, on the test's clock and timer.
    std::unique_ptr<App> window(const fs::path& hold = {}) {
        auto paths = folder.paths();
        paths.executable = test::echo_worker(folder, hold);
        ScheduleClock clock;
        clock.now = [this] { return now; };
        clock.make_timer = [this] {
            auto hand = std::make_unique<HandTimer>();
            timer = hand.get();
            return hand;
        };
        auto w = std::make_unique<App>(paths, WindowTimings{20, 3600000}, std::move(clock));
        w->set_opener([](const std::string&) { return true; });
        return w;
    }
    // Shown, painted, and the schedule's first look taken.
    void open(App& w) {
        w.show();
        ASSERT_TRUE(test::wait_until([&] { return timer->started(); }));
    }
    void write_schedule(const AutoDownloadState& state) {
        nlohmann::json file = {{"geometry", "1000x700+40+30"}, {"last_client", "Β"}};
        write_auto_download(file, state);
        save_ui_state(folder.base(), file);
    }
    static std::vector<std::string> worker_runs(App& w) {
        std::vector<std::string> runs;
        for (const auto& line : w.message_pane_text().split('\n'))
            if (line.startsWith("args: ")) runs.push_back(line.mid(6).toStdString());
        return runs;
    }
    static bool ended(App& w) {
        return test::wait_until([&] { return !w.running(); });
    }

    DataFolder folder;
    LocalMoment now = at("2026-12-30", 8, 0);
    HandTimer* timer = nullptr;
};

TEST_F(AutoDownloadWindow, TheTimeStartsTheWholeRunTheToolbarButtonKeepsItsOptions) {
    auto w = window();
    auto* box = w->findChild<QCheckBox*>("auto_download");
    auto* time = w->findChild<QLineEdit*>("auto_download_time");
    ASSERT_TRUE(box && time);
    EXPECT_FALSE(box->isChecked()) << "off by default";
    EXPECT_EQ(time->text(), QStringLiteral("08:30"));
    box->click();
    EXPECT_EQ(w->status_text(), QStringLiteral("Αυτόματη λήψη κάθε μέρα στις 08:30 — η πρώτη σήμερα."));
    EXPECT_TRUE(load_ui_state(folder.base()).value()["auto_download"]["enabled"]) << "saved at once";

    w->findChild<QPushButton*>("run_all")->click();
    ASSERT_TRUE(ended(*w));
    open(*w);
    EXPECT_FALSE(w->running()) << "08:00 is not yet 08:30";

    now = at("2026-12-30", 8, 30);
    timer->fire();
    ASSERT_TRUE(w->running());
    const QString started = QStringLiteral(
        "Αυτόματη λήψη της ημέρας (ώρα 08:30). Ξεκίνησε κατέβασμα για 2 πελάτες, μαζί με τα εκκρεμή τους και "
        "τα "
        "πρώτα κατεβάσματα...");
    EXPECT_EQ(w->status_text(), started);
    EXPECT_TRUE(w->message_pane_text().contains(started));
    EXPECT_EQ(load_ui_state(folder.base()).value()["auto_download"]["last_run"], "2026-12-30")
        << "stored at the start";
    ASSERT_TRUE(ended(*w));
    const auto runs = worker_runs(*w);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_NE(runs[0].find("--skip-first-sync --skip-pending"), std::string::npos) << runs[0];
    // The automatic one is the whole run: neither option, nothing after the common ones.
    EXPECT_EQ(runs[1].find("--skip"), std::string::npos) << runs[1];
    EXPECT_TRUE(runs[1].ends_with("--json-events")) << runs[1];
    EXPECT_TRUE(runs[1].starts_with("--download --clients")) << runs[1];

    now = at("2026-12-30", 8, 31);
    timer->fire();
    EXPECT_FALSE(w->running());
    EXPECT_EQ(worker_runs(*w).size(), 2u);
}

// Two windows on one folder, as on two computers of an office: the day's download runs
// in one of them only, and each one's save keeps the other's settings and that day.
TEST_F(AutoDownloadWindow, TheDayIsTheOfficesAndEachSaveKeepsTheOthersSettings) {
    write_schedule({{true, 8 * 60 + 30}, {}, {}});
    auto first = window();
    HandTimer* first_timer = timer;
    auto second = window();
    HandTimer* second_timer = timer;
    first->show();
    second->show();
    ASSERT_TRUE(test::wait_until([&] { return first_timer->started() && second_timer->started(); }));
    now = at("2026-12-30", 8, 30);
    first_timer->fire();
    EXPECT_TRUE(first->running());
    second_timer->fire();
    EXPECT_FALSE(second->running());
    EXPECT_TRUE(second->message_pane_text().contains(
        QStringLiteral("Αυτόματη λήψη της ημέρας (ώρα 08:30): την έκανε ήδη άλλο παράθυρο του γραφείου σε "
                       "αυτόν τον φάκελο.")));
    ASSERT_TRUE(ended(*first));
    EXPECT_EQ(worker_runs(*first).size(), 1u);
    EXPECT_TRUE(worker_runs(*second).empty());

    // The second window moves the time; the first one's later save keeps it, and the day.
    auto* time = second->findChild<QLineEdit*>("auto_download_time");
    time->setText(QStringLiteral("09:15"));
    Q_EMIT time->editingFinished();
    first->save_window_state();
    const auto saved = load_ui_state(folder.base()).value();
    EXPECT_EQ(saved["auto_download"]["time"], "09:15");
    EXPECT_EQ(saved["auto_download"]["last_run"], "2026-12-30");
    // Nor does the second one's save take the day back.
    second->save_window_state();
    EXPECT_EQ(load_ui_state(folder.base()).value()["auto_download"]["last_run"], "2026-12-30");
}

// The time is typed as HH:MM; a time typed only in part is not taken.
TEST_F(AutoDownloadWindow, TheTimeEntryTakesWholeTimesOnly) {
    write_schedule({{true, 8 * 60 + 30}, {}, {}});
    now = at("2026-12-30", 7, 0);
    auto w = window();
    auto* time = w->findChild<QLineEdit*>("auto_download_time");
    open(*w);
    time->setFocus();
    time->selectAll();
    QTest::keyClicks(time, QStringLiteral("07:15"));
    QTest::keyClick(time, Qt::Key_Return);
    EXPECT_EQ(w->status_text(), QStringLiteral("Αυτόματη λήψη κάθε μέρα στις 07:15 — η πρώτη σήμερα."));
    EXPECT_EQ(load_ui_state(folder.base()).value()["auto_download"]["time"], "07:15");
    // Letters and out-of-range digits never get in; a part typed and left is put back.
    time->selectAll();
    QTest::keyClicks(time, QStringLiteral("x29:7"));
    EXPECT_EQ(time->text(), QStringLiteral("2"));
    QTest::keyClick(time, Qt::Key_Return);
    w->findChild<QCheckBox*>("auto_download")->setFocus();
    EXPECT_EQ(time->text(), QStringLiteral("07:15"));
    EXPECT_EQ(w->auto_download_state().settings.minute, 7 * 60 + 15);
    now = at("2026-12-30", 7, 15);
    timer->fire();
    EXPECT_TRUE(w->running());
    ASSERT_TRUE(ended(*w));
}

TEST_F(AutoDownloadWindow, OpenedAfterTheTimeItRunsOnceAfterTheFirstPaint) {
    write_schedule({{true, 8 * 60 + 30}, *parse_iso_date("2026-12-29"), {}});
    now = at("2026-12-30", 10, 0);
    {
        // Held until looked at: a worker let go ends while the first paint is awaited.
        const fs::path release = folder.base() / "release";
        auto w = window(release);
        EXPECT_TRUE(w->findChild<QCheckBox*>("auto_download")->isChecked());
        EXPECT_FALSE(w->running()) << "nothing before the window is shown";
        open(*w);
        EXPECT_TRUE(w->running());
        EXPECT_EQ(w->status_text(),
                  QStringLiteral("Αυτόματη λήψη της ημέρας (ώρα 08:30): η ώρα πέρασε όσο το πρόγραμμα ήταν "
                                 "κλειστό. Ξεκίνησε κατέβασμα για 2 πελάτες, μαζί με τα εκκρεμή τους και τα "
                                 "πρώτα κατεβάσματα..."));
        kivotos::test::write_text_file(release, "");
        ASSERT_TRUE(ended(*w));
        EXPECT_EQ(worker_runs(*w).size(), 1u);
        EXPECT_TRUE(w->close());
    }
    const auto saved = load_ui_state(folder.base()).value();
    EXPECT_EQ(saved["auto_download"]["last_run"], "2026-12-30");
    EXPECT_EQ(saved["last_client"], "Β");

    // Started again on the same day: nothing.
    now = at("2026-12-30", 10, 5);
    auto again = window();
    open(*again);
    timer->fire();
    EXPECT_FALSE(again->running());
    EXPECT_TRUE(worker_runs(*again).empty());
    EXPECT_FALSE(again->message_pane_text().contains(QStringLiteral("Αυτόματη")));
}

TEST_F(AutoDownloadWindow, ADueDownloadStartsRightAfterTheRunningJob) {
    write_schedule({{true, 8 * 60 + 30}, *parse_iso_date("2026-12-29"), {}});
    const fs::path release = folder.base() / "release";
    auto w = window(release);
    open(*w);
    w->select_client("Α");
    w->findChild<QPushButton*>("run_client")->click();
    ASSERT_TRUE(test::wait_until([&] { return worker_runs(*w).size() == 1; }));

    now = at("2026-12-30", 8, 30);
    timer->fire();
    timer->fire();
    EXPECT_EQ(w->message_pane_text().count(QStringLiteral(
                  "Αυτόματη λήψη της ημέρας (ώρα 08:30): ξεκινά μόλις τελειώσει η εργασία που τρέχει.")),
              1);
    EXPECT_EQ(worker_runs(*w).size(), 1u);

    kivotos::test::write_text_file(release, "");
    ASSERT_TRUE(test::wait_until([&] { return worker_runs(*w).size() == 2; }));
    // The automatic start comes right after the job's end in the pane.
    const QString pane = w->message_pane_text();
    const auto automatic = pane.indexOf(QStringLiteral("Αυτόματη λήψη της ημέρας (ώρα 08:30). Ξεκίνησε"));
    EXPECT_GT(automatic, pane.indexOf(QStringLiteral("ξεκινά μόλις τελειώσει"))) << pane.toStdString();
    ASSERT_TRUE(ended(*w));
    const auto runs = worker_runs(*w);
    EXPECT_NE(runs[0].find("--client=Α"), std::string::npos) << runs[0];
    EXPECT_EQ(runs[1].find("--skip"), std::string::npos) << runs[1];
}

// Clients never synced get their first sync from the automatic run (the toolbar's
// download leaves them out); with no client at all it says so in the pane too.
TEST_F(AutoDownloadWindow, NewClientsAreInTheAutomaticRunAnEmptyListIsSaid) {
    folder.write_clients({{"Α"}, {"Β"}, {"Νέος"}});
    folder.write_state(nlohmann::ordered_json::object());
    write_schedule({{true, 8 * 60 + 30}, {}, {}});
    now = at("2026-12-30", 9, 0);
    {
        // Held until looked at: a worker let go can end while the first paint is awaited.
        const fs::path release = folder.base() / "release";
        auto w = window(release);
        open(*w);
        ASSERT_TRUE(w->running());
        EXPECT_TRUE(w->status_text().contains(QStringLiteral("Ξεκίνησε κατέβασμα για 3 πελάτες")))
            << w->status_text().toStdString();
        kivotos::test::write_text_file(release, "");
        ASSERT_TRUE(ended(*w));
        const auto runs = worker_runs(*w);
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].find("--skip"), std::string::npos) << runs[0];
        EXPECT_TRUE(w->close());
    }

    folder.write_clients({});
    write_schedule({{true, 8 * 60 + 30}, {}, {}});
    auto w = window();
    open(*w);
    EXPECT_FALSE(w->running());
    const QString refusal = QStringLiteral(
        "Αυτόματη λήψη της ημέρας (ώρα 08:30): η ώρα πέρασε όσο το πρόγραμμα ήταν κλειστό. Δεν υπάρχει "
        "πελάτης στη λίστα — πρόσθεσε πελάτη με «➕ Νέος πελάτης».");
    EXPECT_EQ(w->status_text(), refusal);
    EXPECT_TRUE(w->message_pane_text().contains(refusal));
    EXPECT_EQ(w->auto_download_state().last_run, parse_iso_date("2026-12-30")) << "not retried every tick";
}

// The checkbox registers the worker's executable (the program itself) for the sign-in
// and removes it again, in an XDG configuration folder of the test's own.
TEST_F(AutoDownloadWindow, StartAtSignInCheckboxWritesAndRemovesTheEntry) {
    kivotos::test::TempDir config{"xdg-config"};
    // Set back however the test ends, so that no later test writes into the real folder.
    struct ConfigHome {
        std::optional<std::string> old;
        explicit ConfigHome(const fs::path& dir) {
            if (const char* value = std::getenv("XDG_CONFIG_HOME")) old = value;
            setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        }
        ~ConfigHome() {
            if (old)
                setenv("XDG_CONFIG_HOME", old->c_str(), 1);
            else
                unsetenv("XDG_CONFIG_HOME");
        }
    } config_home(config.path());
    const fs::path entry = config / "autostart" / "kivotos.desktop";
    {
        auto w = window();
        auto* box = w->findChild<QCheckBox*>("start_at_sign_in");
        ASSERT_TRUE(box);
        EXPECT_FALSE(box->isChecked());
        box->click();
        EXPECT_EQ(w->status_kind(), "info") << w->status_text().toStdString();
        const std::string text = kivotos::test::read_text_file(entry);
        const std::string exe = platform::from_path(folder.base() / "echo-worker.sh");
        EXPECT_NE(text.find("Exec=\"" + exe + "\" \"--minimized\"\n"), std::string::npos) << text;
    }
    {
        auto w = window();  // the window finds its registration
        auto* box = w->findChild<QCheckBox*>("start_at_sign_in");
        EXPECT_TRUE(box->isChecked());
        box->click();
        EXPECT_FALSE(fs::exists(entry));
        EXPECT_EQ(w->status_text(),
                  QStringLiteral("Το Kivotos δεν θα ανοίγει πια με την είσοδο του χρήστη."));
    }
    // A place the entry cannot be written: the box stays as it was and the cause is shown.
    fs::remove_all(config / "autostart");
    kivotos::test::write_text_file(config / "autostart", "");
    {
        auto w = window();
        auto* box = w->findChild<QCheckBox*>("start_at_sign_in");
        box->click();
        EXPECT_FALSE(box->isChecked());
        EXPECT_EQ(w->status_kind(), "err");
        EXPECT_TRUE(w->status_text().startsWith(QStringLiteral("Η εκκίνηση με την είσοδο δεν άλλαξε: ")));
    }
}

// What the sign-in entry passes opens the window minimised, and the worker dispatch
// does not take it for a worker's option.
TEST(StartMinimized, TheSignInArgumentOpensTheWindowNotAWorker) {
    EXPECT_TRUE(starts_minimized({"--minimized"}));
    EXPECT_FALSE(starts_minimized({}));
    EXPECT_FALSE(starts_minimized({"--minimizedx"}));
    EXPECT_EQ(worker_call({"--minimized"}), std::nullopt);
}

}  // namespace
}  // namespace kivotos::app

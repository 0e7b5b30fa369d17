// Jobs with the real worker executable against kivotos-sim: events followed to the end,
// a stop during the scan, a refused worker, a worker that cannot start, the reader's
// handling of output lines, and the close question.
#include <QProgressBar>
#include <QPushButton>
#include <QTextBlock>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <fstream>

#include "app/app_window.hpp"
#include "app/job_commands.hpp"
#include "app/period_tab.hpp"
#include "app/search_logic.hpp"
#include "app/startup_files.hpp"
#include "app_fixture.hpp"
#include "common/dates.hpp"
#include "download_invoices/command_line.hpp"
#include "office/run_lock.hpp"
#include "period_download/period_options.hpp"
#include "platform/platform.hpp"
#include "support/sim.hpp"

namespace kivotos::app {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using test::BoxAnswers;
using test::DataFolder;

// Runs whole jobs: the window starts a worker process, reads its output and turns it into status,
// counts, progress and log. A simulator answers in place of the remote services and has to be
// started before the window launches a worker. Most checks wait on a condition, because the job
// goes on while the test's event loop runs. The run lock file shows from outside whether a worker
// holds the data folder. The last test starts no process and passes the built options straight to
// the workers' parsers.
constexpr const char* AFM = "094000001";

// The LL suffix forces 64-bit arithmetic; the result has 15 digits, as in 400000000000001 for 1.
std::string mark_n(int i) {
    return std::to_string(400000000000000LL + i);
}
// Relative to today, so the documents stay recent whenever the test runs.
std::string days_ago(int days) {
    return format_iso_date(add_days(local_date(), -days));
}

// The {port} in the url stays as literal text, because the simulator's port is not known when the
// document is built. The counterpart AFM is the one that the PDF text in the scenario also
// carries.
json doc(int i) {
    return {{"mark", mark_n(i)},
            {"issue_date", days_ago(5)},
            {"issuer_afm", "800000001"},
            {"issuer_name", "ΠΡΟΜΗΘΕΥΤΗΣ Α.Ε."},
            {"counterpart_afm", AFM},
            {"type", "1.1"},
            {"series", "A"},
            {"aa", std::to_string(i)},
            {"net", "100.00"},
            {"vat", "24.00"},
            {"gross", "124.00"},
            {"url", "http://files.localhost:{port}/inv/" + mark_n(i)}};
}

// The account u1 with key k1 matches the client row written in SetUp; without that match the
// worker would get no documents. The slow variant delays the answer by 60 seconds, longer than the
// waits in the tests that use it, so a job there ends by being stopped and not by finishing.
json scenario(bool slow_scan) {
    json routes = json::array({{{"host", "files.localhost"},
                                {"path_prefix", "/inv/"},
                                {"pdf_text", std::string("Παραστατικό για ΑΦΜ ") + AFM}}});
    // myDATA that answers only after a long wait keeps the worker in its scan.
    if (slow_scan)
        routes.push_back({{"host", "mydata.aade.localhost"},
                          {"path_prefix", "/myDATA/"},
                          {"delay_ms", 60000},
                          {"body", ""}});
    return {{"routes", routes},
            {"mydata",
             {{"accounts", json::array({{{"user_id", "u1"},
                                         {"subscription_key", "k1"},
                                         {"documents", json::array({doc(1), doc(2), doc(3)})}}})}}}};
}

class Jobs : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("KIVOTOS_BIN") == nullptr) GTEST_SKIP() << "KIVOTOS_BIN not set";
        folder.write_clients({{"Α", AFM, "u1", "k1", "01/01/2024"}});
    }
    void start_sim(bool slow_scan) {
        sim = kivotos::test::Sim::start(scenario(slow_scan));
        ASSERT_TRUE(sim);
        sim->apply_env();
    }
    std::unique_ptr<App> window_on_client() {
        auto window = test::make_window(folder);
        window->select_client("Α");
        return window;
    }
    bool button_enabled(App& w, const char* name) { return w.findChild<QPushButton*>(name)->isEnabled(); }
    fs::path run_lock() const { return office::lock_path(folder.base()); }
    // A window whose worker is a small shell script: what it prints is exactly what the
    // window must handle.
    std::unique_ptr<App> window_with_fake_worker(const std::string& script_text) {
        const fs::path script = folder.base() / "fake-worker.sh";
        kivotos::test::write_text_file(script, script_text);
        fs::permissions(script, fs::perms::owner_all);
        auto paths = folder.paths();
        paths.executable = script;
        return std::make_unique<App>(paths, WindowTimings{20, 3600000});
    }

    DataFolder folder;
    std::unique_ptr<kivotos::test::Sim> sim;
};

TEST_F(Jobs, ClientDownloadFollowsTheWorkerToTheEnd) {
    start_sim(false);
    auto window = window_on_client();
    window->findChild<QPushButton*>("run_client")->click();
    // Holds as soon as the click returns, before any output is read, so a second start cannot slip
    // in between.
    EXPECT_TRUE(window->running());
    EXPECT_FALSE(button_enabled(*window, "run_client"));
    EXPECT_FALSE(button_enabled(*window, "run_all"));
    EXPECT_FALSE(button_enabled(*window, "reset_sync"));
    EXPECT_FALSE(button_enabled(*window, "run_pending_selected"));
    EXPECT_FALSE(button_enabled(*window, "search_build"));
    EXPECT_TRUE(button_enabled(*window, "stop"));
    EXPECT_EQ(window->status_text(), QStringLiteral("Ξεκίνησε κατέβασμα για «Α»..."));
    // A second start is refused while the job runs.
    window->run_client();
    EXPECT_EQ(window->status_text(),
              QStringLiteral("Τρέχει ήδη κατέβασμα παραστατικών — περίμενε να τελειώσει ή πάτα Διακοπή."));

    // On a timeout the pane text is printed, since the worker's own messages explain the failure
    // best.
    ASSERT_TRUE(test::wait_until([&] { return !window->running(); }, 90000))
        << window->message_pane_text().toStdString();
    EXPECT_EQ(window->status_text(), QStringLiteral("Ολοκληρώθηκε."))
        << window->message_pane_text().toStdString();
    EXPECT_EQ(window->status_kind(), "ok");
    EXPECT_EQ(window->counts_text(), QStringLiteral("ολοκληρώθηκε"));
    EXPECT_EQ(window->progress_bar()->value(), 1);
    EXPECT_EQ(window->progress_bar()->maximum(), 1);
    EXPECT_TRUE(button_enabled(*window, "run_client"));
    EXPECT_FALSE(button_enabled(*window, "stop"));
    // The PDFs are filed by month of issue: the first seven characters of 2026-08-12 give the
    // folder 2026-08.
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(fs::exists(folder.base() / "Α" / days_ago(5).substr(0, 7) / (mark_n(i) + ".pdf"))) << i;

    const QString pane = window->message_pane_text();
    EXPECT_TRUE(pane.contains(QStringLiteral("Done."))) << pane.toStdString();
    EXPECT_FALSE(pane.contains(QStringLiteral("@@EVENT@@")));
    // Event lines steer the window and must not show up as text, neither in the pane nor in the
    // log file.
    const std::string log_file = kivotos::test::read_text_file(folder.base() / "download_log.txt");
    EXPECT_NE(log_file.find("Done."), std::string::npos);
    EXPECT_EQ(log_file.find("@@EVENT@@"), std::string::npos);
    // The job end refreshed the client: synced now, and the background count sees the PDFs.
    ASSERT_TRUE(test::wait_until([&] { return window->data().stats("Α").total == 3; }));
    EXPECT_TRUE(window->data().is_synced("Α"));
}

TEST_F(Jobs, StopDuringTheScanEndsTheJobAndRemovesTheRunLock) {
    start_sim(true);
    auto window = window_on_client();
    window->run_client();
    ASSERT_TRUE(test::wait_until([&] { return window->bar_is_scanning() && fs::exists(run_lock()); }, 30000))
        << window->message_pane_text().toStdString();
    window->findChild<QPushButton*>("stop")->click();
    EXPECT_EQ(window->status_text(), QStringLiteral("Διακοπή… ό,τι κατέβηκε είναι αποθηκευμένο."));
    EXPECT_FALSE(button_enabled(*window, "stop"));
    EXPECT_FALSE(fs::exists(run_lock()));
    // Still running until "finished" is drained.
    ASSERT_TRUE(test::wait_until([&] { return !window->running(); }, 15000));
    EXPECT_FALSE(window->bar_is_scanning());
    EXPECT_EQ(window->counts_text(), QStringLiteral("διακόπηκε"));
    // Empty, not full: a full bar would read as a finished job.
    EXPECT_EQ(window->progress_bar()->value(), 0);
    EXPECT_EQ(window->progress_bar()->maximum(), 1);
    EXPECT_EQ(window->status_text(),
              QStringLiteral("Διακόπηκε. Ό,τι κατέβηκε είναι αποθηκευμένο· η συνέχεια στο επόμενο τρέξιμο."));
    EXPECT_EQ(window->status_kind(), "warn");
    EXPECT_TRUE(button_enabled(*window, "run_client"));
    EXPECT_TRUE(button_enabled(*window, "run_all"));
}

TEST_F(Jobs, ARunLockOfAnotherLiveJobRefusesTheWorkerAndStaysInPlace) {
    start_sim(false);
    const std::string line = office::holder_line(platform::current_pid(), local_iso_seconds(),
                                                 office::this_computer(), "(άλλη εργασία)");
    kivotos::test::write_text_file(run_lock(), line);
    auto window = window_on_client();
    window->run_client();
    ASSERT_TRUE(test::wait_until([&] { return !window->running(); }, 30000));
    EXPECT_EQ(window->counts_text(), QStringLiteral("διακόπηκε"));
    EXPECT_EQ(window->status_kind(), "warn");
    EXPECT_EQ(kivotos::test::read_text_file(run_lock()), line);
}

// Another computer's job holds the folder: the worker refuses, the status line says who
// holds it, and neither the refusal nor a stop ever touches that computer's lock.
TEST_F(Jobs, AnotherComputersLockIsNamedAndNeverRemovedByAStop) {
    start_sim(true);
    const std::string theirs = office::holder_line(1, today_iso() + "T08:30:00",
                                                   office::Computer{"PC-B", "b"}, "(κατέβασμα παραστατικών)");
    kivotos::test::write_text_file(run_lock(), theirs);
    auto window = window_on_client();
    window->run_client();
    ASSERT_TRUE(test::wait_until([&] { return !window->running(); }, 30000));
    EXPECT_EQ(window->status_text(),
              QStringLiteral("Τρέχει ήδη κατέβασμα στον υπολογιστή «PC-B» (από 08:30)."));
    EXPECT_EQ(window->status_kind(), "warn");
    EXPECT_EQ(window->counts_text(), QStringLiteral("διακόπηκε"));
    EXPECT_EQ(kivotos::test::read_text_file(run_lock()), theirs);

    // This window's own worker holds it now; while it runs, PC-B takes the folder over
    // (as after a lease without refresh). The stop kills only the worker and leaves PC-B's
    // lock where it is.
    fs::remove(run_lock());
    window->run_client();
    ASSERT_TRUE(test::wait_until([&] { return window->bar_is_scanning() && fs::exists(run_lock()); }, 30000))
        << window->message_pane_text().toStdString();
    kivotos::test::write_text_file(run_lock(), theirs);
    window->stop_run();
    ASSERT_TRUE(test::wait_until([&] { return !window->running(); }, 15000));
    EXPECT_EQ(kivotos::test::read_text_file(run_lock()), theirs);
}

TEST_F(Jobs, AWorkerThatCannotStartEndsTheJobAtOnce) {
    auto paths = folder.paths();
    paths.executable = folder.base() / "no-such-program";
    App window(paths, WindowTimings{20, 3600000});
    window.select_client("Α");
    // start reports the failure itself, so the checks below need no waiting. The buttons must be
    // back in their idle state at once, because no worker exists that could announce an end.
    EXPECT_FALSE(window.start({"--client", "Α"}, "download", "Ξεκίνησε κατέβασμα για «Α»..."));
    EXPECT_FALSE(window.running());
    EXPECT_TRUE(window.status_text().startsWith(QStringLiteral("Η εργασία δεν ξεκίνησε: ")))
        << window.status_text().toStdString();
    EXPECT_EQ(window.status_kind(), "err");
    EXPECT_EQ(window.counts_text(), QStringLiteral("διακόπηκε"));
    EXPECT_TRUE(window.findChild<QPushButton*>("run_client")->isEnabled());
    EXPECT_FALSE(window.findChild<QPushButton*>("stop")->isEnabled());
}

// The reader with a small program in the worker's place: what it prints is exactly
// what the window must handle.
TEST_F(Jobs, OutputLinesEventsAndTheLogFile) {
    auto owned = window_with_fake_worker(
        "#!/bin/sh\n"
        "echo \"args: $*\"\n"
        "echo '@@EVENT@@ {not json'\n"
        "echo '@@EVENT@@ {\"event\":\"client_start\",\"total\":4}'\n"
        "printf 'bad \\377 byte\\r\\n'\n"
        "echo 'ΣΦΑΛΜΑ κάτι' >&2\n"
        "printf 'last line without end'\n"
        "exit 3\n");
    App& window = *owned;
    window.set_opener([](const std::string&) { return true; });
    ASSERT_TRUE(window.start({"--client", "Α", "--skip-pending"}, "download", "έναρξη"));
    ASSERT_TRUE(test::wait_until([&] { return !window.running(); }));
    const std::string base = folder.base().string();
    const std::string args = "args: --download --clients " + base + "/clients.csv --base-dir " + base +
                             " --json-events --client Α --skip-pending";
    EXPECT_EQ(kivotos::test::read_text_file(folder.base() / "download_log.txt"),
              args + "\nbad \xEF\xBF\xBD byte\nΣΦΑΛΜΑ κάτι\nlast line without end\n");
    const QString pane = window.message_pane_text();
    EXPECT_FALSE(pane.contains(QStringLiteral("@@EVENT@@")));
    EXPECT_TRUE(pane.contains(QString::fromStdString(args)));
    EXPECT_EQ(window.counts_text(), QStringLiteral("διακόπηκε"));  // exit code 3
}

// The colour of a line of the message pane ("#rrggbb"), empty for the pane's own.
std::string pane_colour(const App& window, const QString& line) {
    const auto* pane = window.findChild<QTextEdit*>(QStringLiteral("message_pane"));
    for (QTextBlock block = pane->document()->begin(); block.isValid(); block = block.next()) {
        if (block.text() != line) continue;
        const QTextCharFormat format = block.begin().fragment().charFormat();
        return format.hasProperty(QTextFormat::ForegroundBrush)
                   ? format.foreground().color().name().toStdString()
                   : std::string();
    }
    return "no such line";
}

// A line whose kind the worker gave is coloured by it, whatever its words; a line without
// one, as an older worker writes them all, by its keywords. The worker is asked for the
// kinds in its environment, and the kind's event reaches neither the pane nor the log.
TEST_F(Jobs, TheWorkersLineKindColoursItsLineTheOthersTheirKeywords) {
    auto owned = window_with_fake_worker(
        "#!/bin/sh\n"
        "echo \"kinds asked: $KIVOTOS_LINE_KINDS\"\n"
        "echo '@@EVENT@@ {\"kind\": \"warn\", \"event\": \"line_kind\"}'\n"
        "echo 'Saved 2 PDF(s), 1 failed'\n"
        "echo 'Saved 3 PDF(s), 0 failed'\n"
        "echo '@@EVENT@@ {\"kind\": \"err\", \"event\": \"line_kind\"}'\n"
        "echo '@@EVENT@@ {\"event\": \"run_done\"}'\n"
        "echo 'a plain line'\n");
    App& window = *owned;
    ASSERT_TRUE(window.start({}, "download", "έναρξη"));
    ASSERT_TRUE(test::wait_until([&] { return !window.running(); }));
    EXPECT_EQ(pane_colour(window, QStringLiteral("kinds asked: 1")), "");
    EXPECT_EQ(pane_colour(window, QStringLiteral("Saved 2 PDF(s), 1 failed")), "#b36b00");  // warn, not ok
    EXPECT_EQ(pane_colour(window, QStringLiteral("Saved 3 PDF(s), 0 failed")), "#1a7f37");  // keyword: ok
    EXPECT_EQ(pane_colour(window, QStringLiteral("a plain line")), "");  // an event came between
    EXPECT_EQ(kivotos::test::read_text_file(folder.base() / "download_log.txt"),
              "kinds asked: 1\nSaved 2 PDF(s), 1 failed\nSaved 3 PDF(s), 0 failed\na plain line\n");
}

TEST_F(Jobs, CloseQuestionNoKeepsTheJobYesStopsItAndSavesTheState) {
    start_sim(true);
    ASSERT_TRUE(check_single_instance(folder.base(), platform::current_pid()).opens);
    auto window = window_on_client();
    window->show();
    window->run_client();
    ASSERT_TRUE(test::wait_until([&] { return fs::exists(run_lock()); }, 30000));
    {
        BoxAnswers answers({QMessageBox::No});
        EXPECT_FALSE(window->close());
        ASSERT_EQ(answers.seen().size(), 1u);
        const auto& box = answers.seen()[0];
        EXPECT_EQ(box.title, QStringLiteral("Κλείσιμο Kivotos"));
        EXPECT_EQ(box.text,
                  QStringLiteral("Τρέχει αυτή τη στιγμή: κατέβασμα παραστατικών.\n\nΑν κλείσεις τώρα, η "
                                 "διαδικασία θα διακοπεί. Ό,τι έχει ήδη κατέβει μένει αποθηκευμένο και η "
                                 "συνέχεια γίνεται στο επόμενο τρέξιμο — δεν χάνεται κανένα παραστατικό."
                                 "\n\nΝα κλείσει η εφαρμογή;"));
        EXPECT_EQ(box.default_button, QMessageBox::No);
        EXPECT_EQ(box.icon, QMessageBox::Warning);
    }
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->running());
    EXPECT_TRUE(fs::exists(folder.base() / ".kivotos_ui.lock"));
    {
        BoxAnswers answers({QMessageBox::Yes});
        EXPECT_TRUE(window->close());
        EXPECT_EQ(answers.seen().size(), 1u);
    }
    EXPECT_FALSE(fs::exists(run_lock()));
    EXPECT_FALSE(fs::exists(folder.base() / ".kivotos_ui.lock"));
    EXPECT_EQ(load_ui_state(folder.base()).value()["last_client"], "Α");
}

// Every job the window starts passes the client so that the worker takes any saved
// name as the value, also one that begins with "-".
TEST(JobCommands, AnySavedClientNameReachesBothWorkers) {
    // The worst case for an option parser: the name begins with a dash and contains the text of a
    // real option after a space.
    const std::string name = "-Αρχή --skip-pending";
    const std::vector<std::vector<std::string>> download_jobs = {
        run_client_options(name), run_pending_options(name), selected_pending_options(name, {"1", "2"})};
    for (const auto& options : download_jobs) {
        const auto parsed = download::parse_command_line(options);
        ASSERT_TRUE(std::holds_alternative<download::WorkerOptions>(parsed)) << options[0];
        // The whole name must come back as the value; if it were split or read as an option, the
        // job would fail or run for another client.
        EXPECT_EQ(std::get<download::WorkerOptions>(parsed).client, name);
    }
    const std::vector<std::vector<std::string>> period_jobs = {
        period_options(name, "01/08/2026", "31/08/2026", false, false).options,
        index_build_options(name, "01/08/2026", "31/08/2026").options};
    for (const auto& options : period_jobs) {
        // Copied because the list is const. The registry and base folder are added here, since the
        // built options hold only what is particular to the job.
        auto args = options;
        args.insert(args.end(), {"--clients", "c.csv", "--base-dir", "."});
        const auto parsed = period::parse_period_command_line(args);
        ASSERT_TRUE(parsed.options) << parsed.error;
        EXPECT_EQ(parsed.options->client, name);
    }
}

}  // namespace
}  // namespace kivotos::app

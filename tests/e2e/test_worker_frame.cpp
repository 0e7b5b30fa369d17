// The built kivotos executable as the download worker: statuses, last lines, events.
#include <gtest/gtest.h>

#include <map>

#include <nlohmann/json.hpp>

#include "support/failing_read.hpp"
#include "support/process_runner.hpp"
#include "support/temp_dir.hpp"

namespace kivotos {
namespace {

using test::RunOptions;
using test::RunResult;
using test::TempDir;

// A row appended to this must fill six fields in this order: "A,,u,k,,\r\n" is client A with no
// afm, user id u, key k, and a blank start date and output folder.
constexpr const char* HEADER =
    "client_folder_name,afm,aade_user_id,subscription_key,start_date,output_folder\r\n";

class WorkerFrame : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for every test, so clients.csv, app and xdg below
    // belong to the folder of one test and cannot carry state into the next.
    TempDir dir_{"e2e"};

    // No network leaves the machine: myDATA is pointed at a closed local port.
    RunResult run(std::vector<std::string> args, bool with_paths = true,
                  std::map<std::string, std::string> more_env = {}) {
        std::vector<std::string> argv = {test::kivotos_bin().string(), "--download"};
        // Without the paths the command line is just "--download" plus args, so a test can pass
        // its own --clients value or check an option with nothing else on the line.
        if (with_paths) {
            argv.insert(argv.end(), {"--clients", (dir_ / "clients.csv").string(), "--base-dir",
                                     (dir_ / "app").string()});
        }
        argv.insert(argv.end(), args.begin(), args.end());
        RunOptions options;
        // Relative paths such as "missing.csv" resolve against this folder.
        options.cwd = dir_.path();
        options.env = {{"KIVOTOS_MYDATA_PROD", "http://127.0.0.1:9/myDATA"},
                       {"KIVOTOS_MYDATA_DEV", "http://127.0.0.1:9/myDATA"},
                       {"XDG_DATA_HOME", (dir_ / "xdg").string()}};
        // Inserting into a map keeps a key that is already there, so more_env can add variables
        // but cannot replace the three above.
        options.env.insert(more_env.begin(), more_env.end());
        return test::run_process(argv, options);
    }
    void clients(const std::string& rows) { dir_.write("clients.csv", std::string(HEADER) + rows); }
};

// Ordered parsing keeps the keys as written, and the worker writes "event" last, so back() is the
// event's name. A sorting parser would turn clients, mode, event into clients, event, mode, and
// back() would then give the mode instead.
std::vector<std::string> event_names(const RunResult& r) {
    std::vector<std::string> names;
    for (const auto& e : r.event_lines())
        names.push_back(nlohmann::ordered_json::parse(e).back().get<std::string>());
    return names;
}

// Words before --download are dropped, even an unknown option or --period-download, and a
// --period-download after it does not take over. Each case asks for help, so the usage text shows
// which mode won.
TEST_F(WorkerFrame, DispatchDropsEverythingUpToTheWorkerOptionAndDownloadWins) {
    for (const std::vector<std::string>& argv :
         {std::vector<std::string>{"X", "--foo", "--download", "--help"},
          std::vector<std::string>{"--period-download", "--download", "--help"},
          std::vector<std::string>{"--download", "-h", "--period-download"}}) {
        // The argument list is built by hand because run() puts --download first, and here the
        // words before it are the point.
        std::vector<std::string> full = {test::kivotos_bin().string()};
        full.insert(full.end(), argv.begin(), argv.end());
        const auto r = test::run_process(full);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.out.starts_with("usage: kivotos --download")) << r.out;
        EXPECT_NE(r.out.find("CSV file with client details"), std::string::npos);
    }
}

// A window that asks for the lines' kinds gets each as an event just before its line;
// the lines themselves are the same either way.
TEST_F(WorkerFrame, TheLinesKindsGoOnlyToAWindowThatAsksForThem) {
    // Both runs fail in the same way on the missing file and differ only in the environment
    // variable, so any difference in output comes from it.
    const auto plain = run({"--clients", "missing.csv", "--json-events"}, false);
    const auto asked =
        run({"--clients", "missing.csv", "--json-events"}, false, {{"KIVOTOS_LINE_KINDS", "1"}});
    EXPECT_EQ(asked.status, 1);
    EXPECT_EQ(asked.log_messages(), plain.log_messages());
    EXPECT_EQ(event_names(plain), std::vector<std::string>{"run_start"});
    EXPECT_EQ(asked.event_lines(),
              (std::vector<std::string>{R"({"clients": "all", "mode": "download", "event": "run_start"})",
                                        R"({"kind": "err", "event": "line_kind"})"}));
    // The line right after the kind is its line.
    const auto kind_at = asked.out.find(R"({"kind": "err", "event": "line_kind"})");
    ASSERT_NE(kind_at, std::string::npos);
    // This is the start of the line after the event; the next statement cuts the text from there
    // up to its own newline.
    const auto next = asked.out.find('\n', kind_at) + 1;
    const std::string next_line = asked.out.substr(next, asked.out.find('\n', next) - next);
    // Log lines open with a bracketed prefix, so looking for "] " before the message shows that
    // the message begins right after that prefix.
    EXPECT_NE(next_line.find("] Clients file not found: "), std::string::npos) << next_line;
}

// The cases are an unknown option, a page count that is no number, an environment name that is
// refused, and an option with its value left out.
TEST_F(WorkerFrame, BadCommandLineIsStatusTwoWithUsageOnStandardError) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--nope"}, std::vector<std::string>{"--max-pages", "x"},
          std::vector<std::string>{"--env=qa"}, std::vector<std::string>{"--client"}}) {
        const auto r = run(args, false);
        EXPECT_EQ(r.status, 2) << args[0];
        EXPECT_NE(r.err.find("usage: kivotos --download"), std::string::npos) << r.err;
        // Standard output stays empty, so a refused command line does not even announce run_start.
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
}

TEST_F(WorkerFrame, MissingClientsFileIsStatusOneWithItsAbsolutePath) {
    // The relative path is made absolute against the working folder.
    const auto r = run({"--clients", "missing.csv", "--json-events"}, false);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.last_log_message(), "Clients file not found: " + (dir_ / "missing.csv").string());
    // The run has started but not completed, so there is no run_done; a reader of the events must
    // take the end from the exit status.
    EXPECT_EQ(event_names(r), std::vector<std::string>{"run_start"});
    EXPECT_EQ(r.event_lines()[0], R"({"clients": "all", "mode": "download", "event": "run_start"})");
    // The default base folder "." is the working folder.
    EXPECT_TRUE(std::filesystem::exists(dir_.path()));
}

TEST_F(WorkerFrame, NoUsableClientsIsStatusZero) {
    // The row has a placeholder as its user id and no key, so the client is skipped with a message
    // of its own and none is left to process. That is a normal end, not an error.
    clients("Template,,REPLACE_WITH_ID,,,\r\n");
    const auto r = run({});
    EXPECT_EQ(r.status, 0);
    const auto messages = r.log_messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "Skipping client 'Template': API credentials not set yet.");
    EXPECT_EQ(messages[1], "No clients with valid API credentials found in clients.csv. Exiting.");
    EXPECT_TRUE(r.event_lines().empty());  // no --json-events, no event line at all
}

TEST_F(WorkerFrame, UnknownClientIsStatusOneNamingTheValueAsGiven) {
    clients("Πελάτης Α,,u,k,,\r\n");
    // The trailing blank is deliberate: both the message and the event must repeat the value with
    // it, not a trimmed copy.
    const auto r = run({"--client", "Πελάτης Β ", "--json-events"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.last_log_message(),
              "Client 'Πελάτης Β ' not found in clients.csv (or has no API credentials).");
    EXPECT_EQ(r.event_lines().at(0),
              R"({"clients": "Πελάτης Β ", "mode": "download", "event": "run_start"})");
}

TEST_F(WorkerFrame, LockHeldByALiveProcessIsStatusTwo) {
    clients("A,,u,k,,\r\n");
    // Process 1 is running for as long as the system is, so this lock has a live holder. Its start
    // time comes back in the message below as 01/06 08:00.
    dir_.write("app/.kivotos.lock", "pid=1 started=2026-06-01T08:00:00 (Μηδενισμός - A)\n");
    // --pending-only is what makes the mode in run_start "pending" rather than "download".
    const auto r = run({"--json-events", "--pending-only"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.last_log_message(),
              "ΑΛΛΟ ΚΑΤΕΒΑΣΜΑ ΤΡΕΧΕΙ ΗΔΗ σε αυτόν τον φάκελο. Περίμενε να τελειώσει και δοκίμασε ξανά.");
    // An older version's lock: on a folder that is no share, its live process is here.
    const std::string holder = "Τρέχει ήδη κατέβασμα σε αυτόν τον υπολογιστή (από 01/06 08:00).";
    // The holder line comes just before the last message. With fewer than two messages the index
    // wraps round or runs past the end, and at() throws, which fails the test.
    EXPECT_EQ(r.log_messages().at(r.log_messages().size() - 2), holder);
    EXPECT_EQ(r.event_lines(),
              (std::vector<std::string>{R"({"clients": "all", "mode": "pending", "event": "run_start"})",
                                        R"({"holder": ")" + holder + R"(", "event": "lock_busy"})"}));
    // A run that is turned away must leave the other process's lock exactly as it was, neither
    // rewritten nor removed.
    EXPECT_EQ(dir_.read("app/.kivotos.lock"), "pid=1 started=2026-06-01T08:00:00 (Μηδενισμός - A)\n");
}

TEST_F(WorkerFrame, SkipFirstSyncWithOnlyNewClientsEndsAtOnceWithoutLock) {
    // No state.json is written here, so the client has no earlier sync on record and counts as
    // new.
    clients("Νέος,,u,k,,\r\n");
    const auto r = run({"--skip-first-sync", "--skip-pending", "--json-events"});
    EXPECT_EQ(r.status, 0) << r.err;
    // This guards the size() - 2 index below, which would wrap round with fewer than two messages.
    const auto messages = r.log_messages();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[messages.size() - 2],
              "Skipping client(s) awaiting their first sync (run it from the Clients dialog): Νέος");
    EXPECT_EQ(messages.back(), "No already-synced clients to process. Done.");
    EXPECT_EQ(event_names(r), std::vector<std::string>{"run_start"});
    EXPECT_FALSE(std::filesystem::exists(dir_ / "app" / ".kivotos.lock"));
}

TEST_F(WorkerFrame, CompletedRunEndsWithDoneAndRunDone) {
    clients("Πελάτης,,u,k,,\r\n");
    // This lock names no process and is dated four hours back; the run must report it as left
    // over, carry on, and leave no lock at the end.
    dir_.write("app/.kivotos.lock", "garbage");
    // The date has to be set after the write, since writing the file sets it to the present.
    std::filesystem::last_write_time(dir_ / "app" / ".kivotos.lock",
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(4));
    const auto r = run({"--json-events", "--max-pages", "0", "--skip-pending"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.last_log_message(), "Done.");
    const auto names = event_names(r);
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names.front(), "run_start");
    EXPECT_EQ(names.back(), "run_done");
    EXPECT_EQ(r.event_lines().back(), R"({"event": "run_done"})");
    const auto messages = r.log_messages();
    EXPECT_NE(std::find(messages.begin(), messages.end(),
                        "Βρέθηκε ξεχασμένο .kivotos.lock από τερματισμένη διεργασία - αγνοείται."),
              messages.end());
    EXPECT_FALSE(std::filesystem::exists(dir_ / "app" / ".kivotos.lock"));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "app" / "state.json"));
    // The finished state must be under its final name, with no temporary copy left beside it.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "app" / "state.json.tmp"));
    // Every line is either a log line or an event line.
    for (const auto& line : r.out_lines())
        EXPECT_TRUE(line.starts_with("@@EVENT@@ {") || line.starts_with("[")) << line;
}

TEST_F(WorkerFrame, StateThatIsNotAnObjectIsStatusOneAndStaysUntouched) {
    clients("A,,u,k,,\r\n");
    // This is valid JSON, so parsing succeeds and it is the array at the top that must be refused.
    // The file must not be replaced by a fresh state, which would lose what it held.
    dir_.write("app/state.json", "[1, 2, 3]");
    const auto r = run({"--json-events"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("state.json"), std::string::npos) << r.err;
    EXPECT_EQ(dir_.read("app/state.json"), "[1, 2, 3]");
    EXPECT_EQ(event_names(r), std::vector<std::string>{"run_start"});
    EXPECT_FALSE(std::filesystem::exists(dir_ / "app" / ".kivotos.lock"));
    // Its daily backup was kept before the load failed.
    EXPECT_TRUE(std::filesystem::exists(dir_ / "app" / ".αντιγραφα_state"));
}

TEST_F(WorkerFrame, ClientsFileThatIsNotUtf8IsStatusOneNamingTheFile) {
    // The byte C1 never occurs in UTF-8, so decoding must fail inside the client's name.
    dir_.write("clients.csv", std::string(HEADER) +
                                  "\xc1\xe8"
                                  "na,,u,k,,\r\n");
    const auto r = run({});
    EXPECT_EQ(r.status, 1);
    // Both channels are joined because the test fixes what is said, not where it is said.
    EXPECT_NE((r.out + r.err).find((dir_ / "clients.csv").string()), std::string::npos) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find("UTF-8"), std::string::npos);
}

// A file of ours that opens but cannot be read ends the run as an unreadable registry
// does: status 1, the file named with the system's cause, and nothing written at all
// (no state, no lock, the file itself left as it was).
TEST_F(WorkerFrame, AFileThatCannotBeReadIsStatusOneAndNothingIsWritten) {
    struct Case {
        const char* failing;  // the file whose read fails
        const char* where;    // the channel of the run's last word
    } cases[] = {
        {"clients.csv", "log"},
        {"app/state.json", "error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        // Both cases share one folder, so the files of the first must go; otherwise its unreadable
        // clients.csv would still be there in the second.
        std::filesystem::remove_all(dir_ / "app");
        std::filesystem::remove(dir_ / "clients.csv");
        // The state.json case needs a client list that can be read, or the run would end before
        // reaching the state.
        if (std::string_view(c.failing) != "clients.csv") clients("A,,u,k,,\r\n");
        const auto failing = test::make_failing_read_file(dir_ / c.failing);
        const auto r = run({"--json-events"});
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        // This is the system's own text for the EIO error, after the full path of the file.
        const std::string cause = failing.string() + ": Input/output error";
        if (std::string_view(c.where) == "log")
            EXPECT_EQ(r.last_log_message(), cause);
        else
            EXPECT_EQ(r.err, "kivotos --download: error: " + cause + "\n");
        EXPECT_EQ(event_names(r), std::vector<std::string>{"run_start"});
        EXPECT_TRUE(test::is_failing_read_file(failing));
        std::vector<std::string> written;
        // The iterator throws if app is missing, so the folder must exist after the run in both
        // cases. It lists folders as well as files, so even an empty backup folder would count as
        // written.
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir_ / "app"))
            if (e.path() != failing) written.push_back(e.path().filename().string());
        EXPECT_TRUE(written.empty()) << ::testing::PrintToString(written);
    }
}

}  // namespace
}  // namespace kivotos

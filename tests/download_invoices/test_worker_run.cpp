// The order of a run, with the per-client steps recorded instead of fetching.
#include <gtest/gtest.h>

#include <ctime>

#include <nlohmann/json.hpp>

#include "common/output.hpp"
#include "download_invoices/worker_run.hpp"
#include "office/run_lock.hpp"
#include "support/log_lines.hpp"
#include "support/temp_dir.hpp"

namespace kivotos::download {
namespace {

using test::TempDir;

constexpr const char* HEADER =
    "client_folder_name,afm,aade_user_id,subscription_key,start_date,output_folder\r\n";

// Steps that record their calls ("step:client"); a test may give its own retry, drain
// or pruning.
struct ScriptedSteps final : RunSteps {
    std::vector<std::string>& calls;
    std::filesystem::path lock_file;
    std::function<RetryOutcome(const RunContext&, const office::ClientRecord&, office::State&)> retry;
    std::function<SyncOutcome(const RunContext&, const office::ClientRecord&, office::State&)> drain;
    std::function<int(const RunContext&, const office::ClientRecord&)> prune;

    ScriptedSteps(std::vector<std::string>& calls, std::filesystem::path lock_file)
        : calls(calls), lock_file(std::move(lock_file)) {}

    void handled(const std::string& step, const office::ClientRecord& c) {
        calls.push_back(step + ":" + c.client_folder_name);
        // The lock is held while clients are handled.
        EXPECT_TRUE(std::filesystem::exists(lock_file));
    }
    void prepare(const RunContext&) override { calls.push_back("prepare"); }
    RetryOutcome retry_pending(const RunContext& ctx, const office::ClientRecord& c,
                               office::State& s) override {
        if (retry) return retry(ctx, c, s);
        handled("retry", c);
        return {};
    }
    SyncOutcome drain_client(const RunContext& ctx, const office::ClientRecord& c,
                             office::State& s) override {
        if (drain) return drain(ctx, c, s);
        handled("drain", c);
        return {};
    }
    void write_pending_lists(const RunContext&, const office::ClientRecord& c,
                             const office::State&) override {
        calls.push_back("lists:" + c.client_folder_name);
    }
    int prune_empty_month_folders(const RunContext& ctx, const office::ClientRecord& c) override {
        if (prune) return prune(ctx, c);
        calls.push_back("prune:" + c.client_folder_name);
        return c.client_folder_name == "A" ? 2 : 0;
    }
    void close_browser() override { calls.push_back("close_browser"); }
    void log_breaker_summary() override { calls.push_back("breaker_summary"); }
    void pause_after_client(std::chrono::milliseconds ms) override {
        calls.push_back("sleep " + std::to_string(ms.count()));
    }
    std::string now_text() override { return "2026-11-02T08:31:00"; }
};

struct FrameRun {
    TempDir dir;
    std::vector<std::string> calls;  // "step:client"
    std::vector<std::string> lines;
    ScriptedSteps steps{calls, dir / "app" / ".kivotos.lock"};
    WorkerOptions options;
    int status = -1;

    FrameRun() {
        options.clients = (dir / "clients.csv").string();
        options.base_dir = (dir / "app").string();
        options.json_events = true;
    }

    void clients(const std::string& rows) { dir.write("clients.csv", std::string(HEADER) + rows); }
    void state(const std::string& json) { dir.write("app/state.json", json); }

    int go() {
        ScopedLineSink sink([this](std::string_view l) { lines.emplace_back(l); });
        status = run_download(options, steps);
        set_events_enabled(false);
        return status;
    }
    std::vector<std::string> events() const {
        std::vector<std::string> e;
        for (const auto& l : lines)
            if (l.starts_with(JSON_EVENT_PREFIX)) e.push_back(l.substr(JSON_EVENT_PREFIX.size()));
        return e;
    }
    std::vector<std::string> messages() const {
        std::vector<std::string> m;
        for (const auto& l : lines)
            if (!l.starts_with(JSON_EVENT_PREFIX)) m.push_back(test::log_message(l));
        return m;
    }
    std::string last_message() const { return messages().empty() ? "" : messages().back(); }
    bool lock_left() const { return std::filesystem::exists(dir / "app" / ".kivotos.lock"); }
};

TEST(WorkerRun, DailyDownloadOrderPerClientAndClosingSteps) {
    FrameRun r;
    r.clients("A,,u,k,,\r\nB,,u,k,,\r\n");
    r.state(R"({"A::pending": {"1": {"url": "x", "date": ""}}})");
    ASSERT_EQ(r.go(), 0);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"prepare", "retry:A", "drain:A", "sleep 1000", "lists:A",
                                                 "prune:A", "retry:B", "drain:B", "sleep 1000", "lists:B",
                                                 "prune:B", "close_browser", "breaker_summary"}));
    EXPECT_EQ(r.events(),
              (std::vector<std::string>{
                  R"({"clients": "all", "mode": "download", "event": "run_start"})",
                  R"({"client": "A", "job": "download", "at": "2026-11-02T08:31:00", "result": "read", )"
                  R"("via_office": 0, "more_pages": 0, "new_pdfs": 0, "failed": 0, "pending": 1, )"
                  R"("event": "client_result"})",
                  R"({"client": "B", "job": "download", "at": "2026-11-02T08:31:00", "result": "read", )"
                  R"("via_office": 0, "more_pages": 0, "new_pdfs": 0, "failed": 0, "pending": 0, )"
                  R"("event": "client_result"})",
                  R"({"event": "run_done"})"}));
    EXPECT_EQ(r.last_message(), "Done.");
    const auto m = r.messages();
    EXPECT_NE(std::find(m.begin(), m.end(), "[A] Καθαρίστηκαν 2 άδειοι φάκελοι μήνα."), m.end());
    EXPECT_FALSE(r.lock_left());
    EXPECT_TRUE(std::filesystem::exists(r.dir / "app" / "state.json"));
    EXPECT_TRUE(std::filesystem::exists(r.dir / "app" / ".αντιγραφα_state"));
}

TEST(WorkerRun, SkipPendingLogsTheCountInsteadOfRetrying) {
    FrameRun r;
    r.options.skip_pending = true;
    r.clients("A,,u,k,,\r\nB,,u,k,,\r\n");
    r.state(R"({"A::pending": {"1": "x", "2": "y"}, "B::pending": {}})");
    ASSERT_EQ(r.go(), 0);
    EXPECT_EQ(std::count(r.calls.begin(), r.calls.end(), "retry:A"), 0);
    const auto m = r.messages();
    EXPECT_NE(
        std::find(m.begin(), m.end(),
                  "[A] Skipping retry of 2 pending PDF(s) (--skip-pending) - they will be retried from the "
                  "'Εκκρεμή' tab or on the next full run."),
        m.end());
    for (const auto& line : m) EXPECT_FALSE(line.starts_with("[B] Skipping retry")) << line;
}

TEST(WorkerRun, PendingOnlyRetriesAndListsEvenWithSkipPendingAndUsesTheSelection) {
    FrameRun r;
    r.options.pending_only = true;
    r.options.skip_pending = true;
    r.options.marks = " 5, ,7,5,";
    r.options.client = " A ";
    std::set<std::string> seen;
    r.steps.retry = [&](const RunContext& ctx, const office::ClientRecord& c, office::State&) {
        seen = ctx.selection;
        r.calls.push_back("retry:" + c.client_folder_name);
        return RetryOutcome{};
    };
    r.clients("A,,u,k,,\r\nB,,u,k,,\r\n");
    ASSERT_EQ(r.go(), 0);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"prepare", "retry:A", "lists:A", "close_browser",
                                                 "breaker_summary"}));
    EXPECT_EQ(seen, (std::set<std::string>{"5", "7"}));
    EXPECT_EQ(r.messages().front(), "Επιλεγμένα παραστατικά: 2 - τα υπόλοιπα εκκρεμή δεν θα αγγιχτούν.");
    EXPECT_EQ(r.events().front(), R"({"clients": " A ", "mode": "pending", "event": "run_start"})");
}

TEST(WorkerRun, MarksOfOnlyCommasAndBlanksSelectNothingAndLogNothing) {
    FrameRun r;
    r.options.pending_only = true;
    r.options.marks = " , ,";
    r.clients("A,,u,k,,\r\n");
    ASSERT_EQ(r.go(), 0);
    for (const auto& m : r.messages()) EXPECT_FALSE(m.starts_with("Επιλεγμένα")) << m;
}

TEST(WorkerRun, SkipFirstSyncLeavesOutNeverSyncedClients) {
    FrameRun r;
    r.options.skip_first_sync = true;
    r.clients("A,,u,k,,\r\nΝέος,,u,k,,\r\nZero,,u,k,,\r\n");
    r.state(R"({"A::RequestDocs": 400, "Zero::RequestDocs": 0})");
    ASSERT_EQ(r.go(), 0);
    EXPECT_EQ(std::count(r.calls.begin(), r.calls.end(), "drain:A"), 1);
    EXPECT_EQ(std::count(r.calls.begin(), r.calls.end(), "drain:Νέος"), 0);
    const auto m = r.messages();
    EXPECT_NE(
        std::find(
            m.begin(), m.end(),
            "Skipping client(s) awaiting their first sync (run it from the Clients dialog): Νέος, Zero"),
        m.end());
}

TEST(WorkerRun, SkipFirstSyncWithOnlyNewClientsEndsWithoutLock) {
    FrameRun r;
    r.options.skip_first_sync = true;
    r.clients("A,,u,k,,\r\n");
    ASSERT_EQ(r.go(), 0);
    EXPECT_EQ(r.last_message(), "No already-synced clients to process. Done.");
    EXPECT_FALSE(r.lock_left());
    EXPECT_EQ(r.events().size(), 1u);  // run_start only
}

TEST(WorkerRun, EarlyEndsAndTheirLastLines) {
    {
        FrameRun r;
        ASSERT_EQ(r.go(), 1);
        EXPECT_EQ(r.last_message(), "Clients file not found: " + (r.dir / "clients.csv").string());
        EXPECT_EQ(r.events().size(), 1u);
        EXPECT_TRUE(std::filesystem::is_directory(r.dir / "app"));  // the base folder is created first
    }
    {
        FrameRun r;
        r.clients("A,,,,,\r\n");
        ASSERT_EQ(r.go(), 0);
        EXPECT_EQ(r.last_message(), "No clients with valid API credentials found in clients.csv. Exiting.");
    }
    {
        FrameRun r;
        r.options.client = " Nobody ";
        r.clients("A,,u,k,,\r\n");
        ASSERT_EQ(r.go(), 1);
        EXPECT_EQ(r.last_message(),
                  "Client ' Nobody ' not found in clients.csv (or has no API credentials).");
    }
    {
        FrameRun r;
        r.clients("A,,u,k,,\r\n");
        test::write_text_file(r.dir / "app" / ".kivotos.lock",
                              "pid=1 started=2026-06-01T08:00:00 host=" + office::this_computer().name +
                                  " boot=" + office::this_computer().boot + " y\n");
        ASSERT_EQ(r.go(), 2);
        const auto messages = r.messages();
        ASSERT_GE(messages.size(), 2u);
        // Who holds the folder, then the refusal, still the last line.
        EXPECT_EQ(messages[messages.size() - 2],
                  "Τρέχει ήδη κατέβασμα σε αυτόν τον υπολογιστή (από 01/06 08:00).");
        EXPECT_EQ(r.last_message(),
                  "ΑΛΛΟ ΚΑΤΕΒΑΣΜΑ ΤΡΕΧΕΙ ΗΔΗ σε αυτόν τον φάκελο. Περίμενε να τελειώσει και δοκίμασε ξανά.");
        EXPECT_EQ(r.events().size(), 2u);
        EXPECT_TRUE(r.lock_left());  // someone else's lock stays
    }
}

TEST(WorkerRun, UnreadableStateEndsWithStatusOneLeavingTheFileAndReleasingTheLock) {
    for (const char* text : {"{broken", "[]", ""}) {
        FrameRun r;
        r.clients("A,,u,k,,\r\n");
        r.state(text);
        ASSERT_EQ(r.go(), 1) << text;
        EXPECT_TRUE(r.calls.empty());
        EXPECT_EQ(r.dir.read("app/state.json"), text);
        EXPECT_FALSE(r.lock_left());
        EXPECT_EQ(r.events().size(), 1u);
    }
}

TEST(WorkerRun, FailedSaveAfterAClientEndsWithStatusOneAfterTheClosingSteps) {
    FrameRun r;
    r.clients("A,,u,k,,\r\nB,,u,k,,\r\n");
    // A folder in the place of state.json makes every save fail.
    r.steps.drain = [&](const RunContext& ctx, const office::ClientRecord& c, office::State&) {
        r.calls.push_back("drain:" + c.client_folder_name);
        std::filesystem::create_directories(ctx.state_path);
        return SyncOutcome{};
    };
    ASSERT_EQ(r.go(), 1);
    EXPECT_EQ(std::count(r.calls.begin(), r.calls.end(), "drain:B"), 0);
    EXPECT_EQ(r.calls.back(), "close_browser");
    EXPECT_FALSE(r.lock_left());
    // run_start and A's result; never run_done.
    EXPECT_EQ(r.events().size(), 2u);
    for (const auto& m : r.messages()) EXPECT_NE(m, "Done.");
}

TEST(WorkerRun, UnexpectedErrorInTheLoopStillRunsClosingSteps) {
    FrameRun r;
    r.clients("A,,u,k,,\r\n");
    r.steps.drain = [](const RunContext&, const office::ClientRecord&, office::State& s) -> SyncOutcome {
        office::set_saved_mark(s, "A", 99);
        throw std::runtime_error("boom");
    };
    ASSERT_EQ(r.go(), 1);
    EXPECT_EQ(r.calls.back(), "close_browser");
    EXPECT_NE(r.dir.read("app/state.json").find("\"A::RequestDocs\": 99"), std::string::npos);
    EXPECT_FALSE(r.lock_left());
}

// What each client's steps reported becomes its record in the state; a pending-only run
// keeps its own record beside the one of the last download, which it never replaces.
TEST(WorkerRun, EachClientsOutcomeIsKeptAsItsRecord) {
    struct Case {
        const char* what;
        SyncOutcome sync;
        RetryOutcome retry;
        bool folder_thrown;
        const char* expected;  // the record's members after "at"
    };
    const std::vector<Case> cases = {
        {"read",
         {false, ReadStop::none, 0, false, 3, 1},
         {2, 1, false},
         false,
         R"("result":"read","via_office":false,"more_pages":false,"new_pdfs":5,"failed":2,"pending":0)"},
        {"more pages",
         {true, ReadStop::none, 0, false, 0, 0},
         {},
         false,
         R"("result":"read","via_office":false,"more_pages":true,"new_pdfs":0,"failed":0,"pending":0)"},
        {"refused",
         {false, ReadStop::refused, 401, false, 0, 0},
         {},
         false,
         R"("result":"refused","http_status":401,"via_office":false,"more_pages":false,"new_pdfs":0,"failed":0,"pending":0)"},
        {"no answer",
         {false, ReadStop::network, 0, false, 0, 0},
         {},
         false,
         R"("result":"unreachable","cause":"network","via_office":false,"more_pages":false,"new_pdfs":0,"failed":0,"pending":0)"},
        {"error status",
         {false, ReadStop::http_error, 500, false, 1, 0},
         {},
         false,
         R"("result":"unreachable","cause":"http","http_status":500,"via_office":false,"more_pages":false,"new_pdfs":1,"failed":0,"pending":0)"},
        {"429",
         {false, ReadStop::rate_limited, 429, false, 0, 0},
         {},
         false,
         R"("result":"unreachable","cause":"rate_limited","http_status":429,"via_office":false,"more_pages":false,"new_pdfs":0,"failed":0,"pending":0)"},
        {"garbled",
         {false, ReadStop::garbled, 0, false, 0, 0},
         {},
         false,
         R"("result":"unreachable","cause":"garbled","via_office":false,"more_pages":false,"new_pdfs":0,"failed":0,"pending":0)"},
        {"folder in the pass",
         {false, ReadStop::none, 0, true, 0, 1},
         {},
         false,
         R"("result":"folder","via_office":false,"more_pages":false,"new_pdfs":0,"failed":1,"pending":0)"},
        {"folder in the retry",
         {},
         {0, 0, true},
         false,
         R"("result":"folder","via_office":false,"more_pages":false,"new_pdfs":0,"failed":0,"pending":0)"},
        {"folder after the sync",
         {},
         {},
         true,
         R"("result":"folder","via_office":false,"more_pages":false,"new_pdfs":0,"failed":0,"pending":0)"},
        {"refused outranks a folder",
         {false, ReadStop::refused, 403, true, 0, 0},
         {},
         true,
         R"("result":"refused","http_status":403,"via_office":false,"more_pages":false,"new_pdfs":0,"failed":0,"pending":0)"},
    };
    for (const auto& c : cases) {
        FrameRun r;
        r.clients("A,,u,k,,\r\n");
        r.steps.retry = [&](const RunContext&, const office::ClientRecord&, office::State&) {
            return c.retry;
        };
        r.steps.drain = [&](const RunContext&, const office::ClientRecord&, office::State&) {
            return c.sync;
        };
        r.steps.prune = [&](const RunContext&, const office::ClientRecord&) -> int {
            if (c.folder_thrown)
                throw std::filesystem::filesystem_error(
                    "x", std::make_error_code(std::errc::read_only_file_system));
            return 0;
        };
        ASSERT_EQ(r.go(), 0) << c.what;
        const auto state = nlohmann::ordered_json::parse(r.dir.read("app/state.json"));
        EXPECT_EQ(state["A::last_run"].dump(),
                  std::string(R"({"at":"2026-11-02T08:31:00",)") + c.expected + "}")
            << c.what;
        EXPECT_FALSE(state.contains("A::last_retry")) << c.what;
    }

    FrameRun retry;
    retry.options.pending_only = true;
    retry.clients("A,,u,k,,\r\n");
    retry.state(R"({"A::last_run": {"at": "2026-11-01T08:00:00", "result": "refused", "new_pdfs": 0}, )"
                R"("A::pending": {"1": {"url": "x", "date": ""}}})");
    retry.steps.retry = [](const RunContext&, const office::ClientRecord&, office::State&) {
        return RetryOutcome{0, 1, false};
    };
    ASSERT_EQ(retry.go(), 0);
    const auto state = nlohmann::ordered_json::parse(retry.dir.read("app/state.json"));
    EXPECT_EQ(state["A::last_run"]["result"], "refused");
    EXPECT_EQ(state["A::last_retry"].dump(),
              R"({"at":"2026-11-02T08:31:00","result":"read","via_office":false,"more_pages":false,)"
              R"("new_pdfs":0,"failed":1,"pending":1})");
    const auto events = retry.events();
    EXPECT_NE(
        std::find_if(events.begin(), events.end(),
                     [](const std::string& e) { return e.find(R"("job": "pending")") != std::string::npos; }),
        events.end());
}

TEST(UntilDate, YesterdayInAnyCaseTrimmedEmptyMeansNone) {
    std::tm tm{};
    tm.tm_year = 2026 - 1900;
    tm.tm_mon = 0;
    tm.tm_mday = 1;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    const auto now = Clock::from_time_t(std::mktime(&tm));
    EXPECT_EQ(resolve_until_date("YESTERDAY", now), "2025-12-31");
    EXPECT_EQ(resolve_until_date(" yesterday ", now), "2025-12-31");
    EXPECT_EQ(resolve_until_date(" ", now), "");
    EXPECT_EQ(resolve_until_date(" 2026-06-30 ", now), "2026-06-30");
}

}  // namespace
}  // namespace kivotos::download

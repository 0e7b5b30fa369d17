// The period worker as the window starts it: the kivotos executable against
// kivotos-sim. The executable is copied into a fresh folder first, because the state
// store, run lock and cooldown file are always those of the executable's folder.
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "einvoice_forms.hpp"
#include "invoice_index/index.hpp"
#include "platform/platform.hpp"
#include "support/failing_read.hpp"
#include "support/process_runner.hpp"
#include "support/sim.hpp"
#include "support/temp_dir.hpp"
#include "support/xlsx_reader.hpp"

namespace kivotos::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* CLIENT = "Πελάτης Ε2Ε";

class PeriodWorker : public ::testing::Test {
protected:
    TempDir app{"period-e2e-app"};
    TempDir base{"period-e2e-base"};
    fs::path exe;
    std::unique_ptr<Sim> sim;

    void SetUp() override {
        exe = install_kivotos(app.path());
        app.write("clients.csv",
                  "client_folder_name,afm,aade_user_id,subscription_key,start_date,output_folder\n" +
                      std::string(CLIENT) + ",094014298,user1,key1,,\n");
    }

    void start_sim(const json& documents, const json& more_routes = json::array()) {
        json routes = json::array({
            {{"host", "files.localhost"}, {"path_prefix", "/ok/"}, {"pdf_text", "ΑΦΜ 094014298"}},
            {{"host", "files.localhost"}, {"path_prefix", "/gone/"}, {"status", 404}},
        });
        for (const auto& route : more_routes) routes.push_back(route);
        sim = Sim::start({{"routes", routes},
                          {"mydata",
                           {{"accounts", json::array({{{"user_id", "user1"},
                                                       {"subscription_key", "key1"},
                                                       {"documents", documents}}})}}}});
        ASSERT_TRUE(sim);
    }

    RunResult run(std::vector<std::string> options, bool standard = true) {
        std::vector<std::string> args = {platform::from_path(exe), "--period-download"};
        if (standard) {
            std::vector<std::string> frame = {"--clients", platform::from_path(app / "clients.csv"),
                                              "--base-dir", platform::from_path(base.path()),
                                              "--json-events"};
            args.insert(args.end(), frame.begin(), frame.end());
        }
        args.insert(args.end(), options.begin(), options.end());
        RunOptions ro;
        ro.cwd = base.path();
        if (sim) ro.env = sim->env();
        return run_process(args, ro);
    }

    fs::path client_dir() const { return base / platform::to_path(CLIENT); }
};

TEST_F(PeriodWorker, HelpAndCommandLineErrors) {
    auto help = run({"--help"}, false);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Άντληση παραστατικών περιόδου από το myDATA"), std::string::npos);
    EXPECT_NE(help.out.find("ΗΗ/ΜΜ/ΕΕΕΕ"), std::string::npos);
    EXPECT_NE(help.out.find("Μόνο χτίσιμο του ΕΥΡΕΤΗΡΙΟ.csv: ούτε PDF ούτε αναφορά."), std::string::npos);

    const std::vector<std::vector<std::string>> bad = {
        {"--client", CLIENT, "--from", "01/08/2026"},  // --to missing
        {"--client", CLIENT, "--from", "01/08/2026", "--to", "31/08/2026", "--max-pages",
         "3"},                                                 // no such option
        {"--client", CLIENT, "--from", "01/08/2026", "--to"},  // value missing
        {"--client", CLIENT, "--from=01/08/2026", "--to=31/08/2026", "--index-only=yes"},
    };
    for (const auto& args : bad) {
        SCOPED_TRACE(::testing::PrintToString(args));
        auto r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("usage:"), std::string::npos);
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
}

TEST_F(PeriodWorker, ExitStatusesOfDatesClientAndRegistry) {
    auto dates = run({"--client", CLIENT, "--from", "31/04/2026", "--to", "30/05/2026"});
    EXPECT_EQ(dates.status, 2);
    EXPECT_EQ(dates.last_log_message(), "ΣΦΑΛΜΑ: οι ημερομηνίες θέλουν μορφή ΗΗ/ΜΜ/ΕΕΕΕ.");

    auto client = run({"--client=Κανείς", "--from=01/04/2026", "--to=30/04/2026"});
    EXPECT_EQ(client.status, 2);
    EXPECT_EQ(client.last_log_message(), "ΣΦΑΛΜΑ: ο πελάτης «Κανείς» δεν βρέθηκε στο clients.csv.");

    // A registry that is missing, or opens but cannot be read, ends the run alike.
    fs::remove(app / "clients.csv");
    auto registry = run({"--client", CLIENT, "--from", "01/04/2026", "--to", "30/04/2026"});
    EXPECT_EQ(registry.status, 1);
    EXPECT_NE(registry.err.find("clients.csv"), std::string::npos) << registry.err;
    make_failing_read_file(app / "clients.csv");
    auto unreadable = run({"--client", CLIENT, "--from", "01/04/2026", "--to", "30/04/2026"});
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_NE(unreadable.err.find("clients.csv: Input/output error"), std::string::npos) << unreadable.err;
    EXPECT_TRUE(unreadable.event_lines().empty());
    EXPECT_TRUE(is_failing_read_file(app / "clients.csv"));
    EXPECT_FALSE(fs::exists(app / "state.json"));
}

// The state only receives the failures here: one that cannot be read is said and left
// exactly as it is, and the documents are still fetched.
TEST_F(PeriodWorker, AStateThatCannotBeReadIsNeverWritten) {
    start_sim(json::array({{{"mark", "400000000000001"},
                            {"issue_date", "2026-08-03"},
                            {"url", "http://files.localhost:{port}/ok/1"}},
                           {{"mark", "400000000000002"},
                            {"issue_date", "2026-08-04"},
                            {"url", "http://files.localhost:{port}/gone/2"}}}));
    const auto state = make_failing_read_file(app / "state.json");
    auto r = run({"--client", CLIENT, "--from", "01/08/2026", "--to", "31/08/2026"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    auto messages = r.log_messages();
    EXPECT_NE(std::find(messages.begin(), messages.end(),
                        "Δεν ενημερώθηκε η κεντρική λίστα εκκρεμών: " + platform::from_path(state) +
                            ": Input/output error"),
              messages.end())
        << ::testing::PrintToString(messages);
    EXPECT_TRUE(is_failing_read_file(state));
    EXPECT_FALSE(fs::exists(app / "state.json.tmp"));
    EXPECT_TRUE(fs::exists(client_dir() / "2026-08" / "400000000000001.pdf"));
}

TEST_F(PeriodWorker, ReportOnlyRunKeepsStateFilesInTheExecutablesFolder) {
    start_sim(json::array({{{"mark", "400000000000001"},
                            {"issue_date", "2026-08-03"},
                            {"net", "439.04"},
                            {"url", "http://files.localhost:{port}/ok/1"}}}));
    app.write("state.json", R"({"x::pending": {}})");
    auto r = run({"--client", CLIENT, "--from", "1/8/2026", "--to", "2026-08-31", "--report-only"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.last_log_message(), "Done.");
    ASSERT_EQ(r.event_lines().size(), 1u);
    EXPECT_EQ(json::parse(r.event_lines()[0])["event"], "run_done");

    auto report = client_dir() / platform::to_path(std::string("ΕΛΕΓΧΟΣ_ΠΕΡΙΟΔΟΥ_") + CLIENT +
                                                   "_2026-08-01_εως_2026-08-31.xlsx");
    auto book = read_xlsx(platform::from_path(report));
    ASSERT_TRUE(book);
    EXPECT_EQ(book->sheets[0].text("L2"), "ΔΕΝ ΕΧΕΙ ΚΑΤΕΒΕΙ");
    EXPECT_DOUBLE_EQ(std::stod(book->sheets[0].cell("I2")->value), 439.04);
    // The day's backup is taken beside the executable, never in the base folder.
    EXPECT_TRUE(fs::exists(app / ".αντιγραφα_state"));
    EXPECT_FALSE(fs::exists(base / ".αντιγραφα_state"));
    EXPECT_FALSE(fs::exists(base / "state.json"));
}

TEST_F(PeriodWorker, IndexOnlyRunAcrossTwoMonths) {
    start_sim(json::array({{{"mark", "400000000000001"},
                            {"issue_date", "2026-07-03"},
                            {"url", "http://files.localhost:{port}/ok/1"}},
                           {{"mark", "400000000000002"}, {"issue_date", "2026-08-04"}}}));
    auto r = run(
        {"--client", CLIENT, "--from", "01/07/2026", "--to", "31/08/2026", "--index-only", "--report-only"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    auto messages = r.log_messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "Καταγράφηκαν 1 παραστατικά στο ΕΥΡΕΤΗΡΙΟ.csv."),
              2);
    auto index = read_text_file(client_dir() / "ΕΥΡΕΤΗΡΙΟ.csv");
    EXPECT_NE(index.find("400000000000001"), std::string::npos);
    EXPECT_NE(index.find("400000000000002"), std::string::npos);
    std::vector<std::string> names;
    for (const auto& line : r.event_lines()) names.push_back(json::parse(line)["event"]);
    EXPECT_EQ(names, (std::vector<std::string>{"period_chunk", "period_chunk", "run_done"}));
    EXPECT_TRUE(sim->requests_to("files.localhost").empty());
    for (const auto& e : fs::directory_iterator(client_dir())) EXPECT_NE(e.path().extension(), ".xlsx");
}

TEST_F(PeriodWorker, IndexOnlyRunIntoAnIndexThatCannotBeReadLeavesItAsItIs) {
    start_sim(json::array({{{"mark", "400000000000001"}, {"issue_date", "2026-07-03"}}}));
    const auto index = make_failing_read_file(client_dir() / "ΕΥΡΕΤΗΡΙΟ.csv");
    auto r = run({"--client", CLIENT, "--from", "01/07/2026", "--to", "31/07/2026", "--index-only"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const auto messages = r.log_messages();
    ASSERT_GE(messages.size(), 5u);
    const std::vector<std::string> last(messages.end() - 5, messages.end());
    EXPECT_EQ(last,
              (std::vector<std::string>{
                  "[" + std::string(CLIENT) + "] Προειδοποίηση: δεν γράφτηκε το ευρετήριο (cannot read " +
                      platform::from_path(index) + ": Input/output error).",
                  "", "=== ΟΛΟΚΛΗΡΩΘΗΚΕ (χτίσιμο ευρετηρίου - χωρίς PDF, χωρίς αναφορά) ===",
                  "Δεν καταγράφηκε κανένα από τα 1 παραστατικά: το ΕΥΡΕΤΗΡΙΟ.csv έμεινε όπως ήταν (δες "
                  "την προειδοποίηση πιο πάνω).",
                  "Done."}));
    EXPECT_TRUE(is_failing_read_file(index));
    std::vector<std::string> others;
    for (const auto& e : fs::directory_iterator(client_dir()))
        if (e.path() != index) others.push_back(platform::from_path(e.path().filename()));
    EXPECT_TRUE(others.empty()) << ::testing::PrintToString(others);
}

TEST_F(PeriodWorker, DownloadRunRecordsFailuresBesideTheExecutableAndReleasesTheLock) {
    start_sim(json::array({{{"mark", "400000000000001"},
                            {"issue_date", "2026-08-03"},
                            {"url", "http://files.localhost:{port}/ok/1"}},
                           {{"mark", "400000000000002"},
                            {"issue_date", "2026-08-04"},
                            {"url", "http://files.localhost:{port}/gone/2"}}}));
    auto r = run({"--client", CLIENT, "--from", "01/08/2026", "--to", "31/08/2026"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    auto messages = r.log_messages();
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Έλεγχος αθροίσματος: 1 + 0 + 1 + 0 = 2 από 2"),
              messages.end());
    EXPECT_TRUE(fs::exists(client_dir() / "2026-08" / "400000000000001.pdf"));
    auto state = json::parse(read_text_file(app / "state.json"));
    EXPECT_TRUE(state[std::string(CLIENT) + "::pending"].contains("400000000000002"));
    EXPECT_FALSE(state.contains(std::string(CLIENT) + "::RequestDocs"));
    EXPECT_FALSE(fs::exists(app / ".kivotos.lock"));
    EXPECT_FALSE(fs::exists(base / "state.json"));
    std::vector<std::string> names;
    for (const auto& line : r.event_lines()) names.push_back(json::parse(line)["event"]);
    EXPECT_EQ(names,
              (std::vector<std::string>{"client_start", "progress", "progress", "client_done", "run_done"}));
}

TEST_F(PeriodWorker, DownloadRunFilesTheStructuredFormsAndKeepsThoseForLaterForTheNextRetry) {
    auto doc = [](int i) {
        const std::string mark = "40000000000001" + std::to_string(i);
        return json{{"mark", mark},
                    {"issue_date", "2026-08-0" + std::to_string(i)},
                    {"counterpart_afm", "094014298"},
                    {"url", "http://prov.localhost:{port}/d/" + mark},
                    {"einvoice", {{"forms", {"pdf", "EN16931"}}}}};
    };
    // The first one's form names its issuer, which myDATA's answer leaves out.
    const fs::path form = app / "form-1.xml";
    {
        json named = doc(1);
        named["issuer_name"] = "ΧΑΡΤΙΚΑ ΒΟΡΡΑ Α.Ε.";
        write_text_file(form, sim::ubl_form(named));
    }
    const json routes =
        json::array({{{"host", "prov.localhost"}, {"path", "/d/400000000000012/EN16931"}, {"status", 503}},
                     {{"host", "prov.localhost"},
                      {"path", "/d/400000000000011/EN16931"},
                      {"headers", {{"Content-Type", "application/xml"}}},
                      {"body_file", form.string()}}});
    start_sim(json::array({doc(1), doc(2)}), routes);
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "on" : "--no-structured");
        fs::remove_all(client_dir());
        std::vector<std::string> options = {"--client", CLIENT, "--from", "01/08/2026", "--to", "31/08/2026"};
        if (!on) options.push_back("--no-structured");
        auto r = run(options);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const fs::path month = client_dir() / "2026-08";
        EXPECT_TRUE(fs::exists(month / "400000000000011.pdf"));
        EXPECT_TRUE(fs::exists(month / "400000000000012.pdf"));
        EXPECT_EQ(fs::exists(month / "400000000000011.xml"), on);
        EXPECT_FALSE(fs::exists(month / "400000000000012.xml"));
        // The month's index row gets what the form adds; without the form it stays empty.
        const auto rows = index::load(client_dir());
        const auto row =
            std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.mark == "400000000000011"; });
        ASSERT_NE(row, rows.end());
        EXPECT_EQ(row->name, on ? "ΧΑΡΤΙΚΑ ΒΟΡΡΑ Α.Ε." : "");
        EXPECT_EQ(row->date, "2026-08-01");
        // Written only when something is to be kept.
        const json state =
            fs::exists(app / "state.json") ? json::parse(read_text_file(app / "state.json")) : json::object();
        // A filed PDF is never pending; its form for later waits in a map of its own.
        EXPECT_FALSE(state.contains(std::string(CLIENT) + "::pending"));
        const std::string later = std::string(CLIENT) + "::xml_pending";
        EXPECT_EQ(state.contains(later), on);
        if (on) {
            EXPECT_EQ(state[later].size(), 1u);
            EXPECT_EQ(state[later]["400000000000012"]["date"], "2026-08-02");
        }
        for (const auto& request : sim->requests_to("prov.localhost")) {
            EXPECT_FALSE(request.has_header("aade-user-id"));
            if (!on) EXPECT_EQ(request.path.find("/EN16931"), std::string::npos);
        }
    }
}

TEST_F(PeriodWorker, WithoutItsPdfReaderTheRunEndsWithStatusOneAndKeepsNoUncheckedPdf) {
    // An installation whose PDF text reader module is missing cannot check that a PDF
    // names the client: that is an error of the run, never a document taken unchecked.
    start_sim(json::array({{{"mark", "400000000000001"},
                            {"issue_date", "2026-08-03"},
                            {"url", "http://files.localhost:{port}/ok/1"}}}));
    fs::remove(app / "kivotos-pdf-text.so");
    auto r = run({"--client", CLIENT, "--from", "01/08/2026", "--to", "31/08/2026"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find("The PDF text reader could not be loaded: "), std::string::npos)
        << r.out << r.err;
    EXPECT_FALSE(fs::exists(client_dir() / "2026-08" / "400000000000001.pdf"));
    EXPECT_FALSE(fs::exists(app / ".kivotos.lock"));
}

}  // namespace
}  // namespace kivotos::test

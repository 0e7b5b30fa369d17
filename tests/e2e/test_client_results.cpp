// Each client's result of a run, kept in state.json and told in its client_result
// event: the built worker over own-credential and office clients against kivotos-sim,
// where one of each is read, one is refused, one cannot be read, one has a folder that
// cannot be written; then myDATA out of reach; then a run killed half-way.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "office/state_store.hpp"
#include "support/process_runner.hpp"
#include "support/sim.hpp"
#include "support/temp_dir.hpp"

namespace kivotos::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* OWN_AFM = "094000012";      // u1/k1
constexpr const char* FOLDER_AFM = "094000060";   // u2/k2, its folder is a plain file
constexpr const char* SERVED_AFM = "094000024";   // authorised the office
constexpr const char* REFUSED_AFM = "094000036";  // never authorised it
constexpr const char* ERROR_AFM = "094000048";    // myDATA answers its calls with 500

constexpr const char* REGISTRY =
    "client_folder_name,afm,aade_user_id,subscription_key,start_date,output_folder\r\n"
    "Ίδιος,094000012,u1,k1,01/10/2026,\r\n"
    "Λάθος Κλειδί,094000012,u1,wrong,01/10/2026,\r\n"
    "Φάκελος,094000060,u2,k2,01/10/2026,\r\n"
    "Μέσω Γραφείου,094000024,,,01/10/2026,\r\n"
    "Χωρίς Εξουσιοδότηση,094000036,,,01/10/2026,\r\n"
    "Σφάλμα,094000048,,,01/10/2026,\r\n";

const std::vector<std::string> CLIENTS = {"Ίδιος",         "Λάθος Κλειδί",        "Φάκελος",
                                          "Μέσω Γραφείου", "Χωρίς Εξουσιοδότηση", "Σφάλμα"};

json doc(const std::string& mark, const std::string& afm) {
    return {{"mark", mark},
            {"issue_date", "2026-11-02"},
            {"counterpart_afm", afm},
            {"url", "http://files.localhost:{port}/inv/" + afm + "/" + mark}};
}

json scenario(json by_request = json::object()) {
    json routes = json::array();
    for (const char* afm : {OWN_AFM, FOLDER_AFM, SERVED_AFM})
        routes.push_back({{"host", "files.localhost"},
                          {"path_prefix", std::string("/inv/") + afm + "/"},
                          {"pdf_text", std::string("ΑΦΜ ") + afm}});
    routes.push_back({{"host", SIM_MYDATA_HOST},
                      {"path", "/myDATA/RequestDocs"},
                      {"query", {{"entityVatNumber", ERROR_AFM}}},
                      {"status", 500},
                      {"body", "<error>server</error>"}});
    json mydata = {
        {"accounts", json::array({{{"user_id", "u1"},
                                   {"subscription_key", "k1"},
                                   {"afm", OWN_AFM},
                                   {"documents", json::array({doc("400000000000101", OWN_AFM)})}},
                                  {{"user_id", "u2"},
                                   {"subscription_key", "k2"},
                                   {"afm", FOLDER_AFM},
                                   {"documents", json::array({doc("400000000000111", FOLDER_AFM)})}}})},
        {"entities",
         json::array({{{"afm", SERVED_AFM}, {"documents", json::array({doc("400000000000201", SERVED_AFM)})}},
                      {{"afm", REFUSED_AFM}, {"documents", json::array()}}})},
        {"offices", json::array({{{"user_id", "office-user"},
                                  {"subscription_key", "office-key"},
                                  {"authorised", json::array({SERVED_AFM, ERROR_AFM})}}})}};
    if (!by_request.empty()) mydata["by_request"] = by_request;
    return {{"routes", routes}, {"mydata", mydata}};
}

class ClientResults : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("clients.csv", REGISTRY);
        dir.write("office.json",
                  R"({"aade_user_id": "office-user", "subscription_key": "office-key", "afm": "800000002"})");
        // The folder client's folder cannot be made: a plain file holds its name.
        dir.write("app/Φάκελος", "not a folder");
    }

    RunResult daily(const std::map<std::string, std::string>& env,
                    std::chrono::milliseconds timeout = std::chrono::milliseconds(60000)) const {
        RunOptions o;
        o.cwd = dir.path();
        o.env = env;
        o.env["XDG_DATA_HOME"] = (dir / "xdg").string();
        o.timeout = timeout;
        return run_process({kivotos_bin().string(), "--download", "--clients", (dir / "clients.csv").string(),
                            "--base-dir", (dir / "app").string(), "--json-events"},
                           o);
    }

    // As every reader sees it: with the journal a killed run may have left applied.
    json state() const {
        auto loaded = office::load_state(dir / "app" / "state.json");
        EXPECT_TRUE(loaded) << loaded.error();
        return loaded ? json::parse(loaded->dump()) : json::object();
    }

    // The record's members that do not depend on the clock.
    static json without_time(json record) {
        record.erase("at");
        return record;
    }

    static std::vector<json> results(const RunResult& r) {
        std::vector<json> out;
        for (const auto& line : r.event_lines()) {
            auto e = json::parse(line);
            if (e["event"] == "client_result") out.push_back(e);
        }
        return out;
    }

    TempDir dir{"client-results"};
    std::unique_ptr<Sim> sim;
};

TEST_F(ClientResults, EveryKindOfResultForOwnAndOfficeClients) {
    sim = Sim::start(scenario());
    ASSERT_TRUE(sim);
    auto r = daily(sim->env());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.last_log_message(), "Done.");

    const json s = state();
    const std::map<std::string, json> expected = {
        {"Ίδιος",
         {{"result", "read"},
          {"via_office", false},
          {"more_pages", false},
          {"new_pdfs", 1},
          {"failed", 0},
          {"pending", 0}}},
        {"Λάθος Κλειδί",
         {{"result", "refused"},
          {"http_status", 401},
          {"via_office", false},
          {"more_pages", false},
          {"new_pdfs", 0},
          {"failed", 0},
          {"pending", 0}}},
        {"Φάκελος",
         {{"result", "folder"},
          {"via_office", false},
          {"more_pages", false},
          {"new_pdfs", 0},
          {"failed", 1},
          {"pending", 1}}},
        {"Μέσω Γραφείου",
         {{"result", "read"},
          {"via_office", true},
          {"more_pages", false},
          {"new_pdfs", 1},
          {"failed", 0},
          {"pending", 0}}},
        {"Χωρίς Εξουσιοδότηση",
         {{"result", "refused"},
          {"http_status", 403},
          {"via_office", true},
          {"more_pages", false},
          {"new_pdfs", 0},
          {"failed", 0},
          {"pending", 0}}},
        {"Σφάλμα",
         {{"result", "unreachable"},
          {"cause", "http"},
          {"http_status", 500},
          {"via_office", true},
          {"more_pages", false},
          {"new_pdfs", 0},
          {"failed", 0},
          {"pending", 0}}},
    };
    for (const auto& [name, record] : expected) {
        ASSERT_TRUE(s.contains(name + "::last_run")) << name;
        EXPECT_EQ(without_time(s[name + "::last_run"]), record) << name;
        EXPECT_EQ(s[name + "::last_run"]["at"].get<std::string>().size(), 19u)
            << name;  // YYYY-MM-DDTHH:MM:SS
    }

    // One event per client, in the registry's order, with the record's members.
    const auto events = results(r);
    ASSERT_EQ(events.size(), CLIENTS.size());
    for (std::size_t i = 0; i < CLIENTS.size(); ++i) {
        EXPECT_EQ(events[i]["client"], CLIENTS[i]);
        EXPECT_EQ(events[i]["job"], "download");
        EXPECT_EQ(events[i]["result"], expected.at(CLIENTS[i])["result"]) << CLIENTS[i];
        EXPECT_EQ(events[i]["at"], s[CLIENTS[i] + "::last_run"]["at"]);
    }
    EXPECT_EQ(events[3]["via_office"], 1);  // events carry numbers, not true/false

    // The clients that were not read close with a line that says so, never "no new records".
    const auto m = r.log_messages();
    auto has = [&m](const std::string& line) { return std::find(m.begin(), m.end(), line) != m.end(); };
    EXPECT_TRUE(
        has("[Λάθος Κλειδί] RequestDocs: ο πελάτης ΔΕΝ διαβάστηκε σε αυτό το τρέξιμο (οι κωδικοί "
            "απορρίφθηκαν) - ξαναζητείται στο επόμενο."));
    EXPECT_TRUE(
        has("[Χωρίς Εξουσιοδότηση] RequestDocs: ο πελάτης ΔΕΝ διαβάστηκε σε αυτό το τρέξιμο (το γραφείο "
            "δεν έχει εξουσιοδότηση για τον πελάτη) - ξαναζητείται στο επόμενο."));
    EXPECT_TRUE(
        has("[Σφάλμα] RequestDocs: ο πελάτης ΔΕΝ διαβάστηκε σε αυτό το τρέξιμο (το myDATA απάντησε με "
            "σφάλμα 500) - ξαναζητείται στο επόμενο."));
    for (const auto& line : m) EXPECT_EQ(line.find("no new records"), std::string::npos) << line;

    // The next run with myDATA out of reach: no client read, each said so; the documents
    // already on disk and their MARKs stay as they were.
    auto offline = sim->env();
    const std::string closed = "http://mydata.aade.localhost:" + std::to_string(closed_port()) + "/myDATA";
    offline["KIVOTOS_MYDATA_PROD"] = closed;
    auto second = daily(offline);
    ASSERT_EQ(second.status, 0) << second.err;
    const json after = state();
    for (const auto& name : CLIENTS) {
        EXPECT_EQ(after[name + "::last_run"]["result"], "unreachable") << name;
        EXPECT_EQ(after[name + "::last_run"]["cause"], "network") << name;
        EXPECT_EQ(after[name + "::last_run"]["via_office"], expected.at(name)["via_office"]) << name;
    }
    EXPECT_EQ(after["Ίδιος::RequestDocs"], 400000000000101LL);
    EXPECT_EQ(after["Φάκελος::last_run"]["pending"], 1);
}

// Killed while the second client waits for myDATA: the first client has its new
// result, the second and third keep the ones of the run before.
TEST_F(ClientResults, AKilledRunLeavesTheClientsItDidNotFinishAsTheyWere) {
    dir.write("clients.csv",
              "client_folder_name,afm,aade_user_id,subscription_key,start_date,output_folder\r\n"
              "Πρώτος,094000012,u1,k1,01/10/2026,\r\nΔεύτερος,094000012,u1,k1,01/10/2026,\r\n"
              "Τρίτος,094000012,u1,k1,01/10/2026,\r\n");
    const json old_record = {
        {"at", "2026-11-01T08:00:00"}, {"result", "refused"}, {"http_status", 401}, {"via_office", false},
        {"more_pages", false},         {"new_pdfs", 0},       {"failed", 0},        {"pending", 0}};
    json before = json::object();
    for (const char* name : {"Πρώτος", "Δεύτερος", "Τρίτος"})
        before[std::string(name) + "::last_run"] = old_record;
    dir.write("app/state.json", before.dump(2));
    // The second RequestDocs call (the second client's) is answered only after a minute.
    sim = Sim::start(scenario({{"2", {{"delay_ms", 60000}, {"body", ""}}}}));
    ASSERT_TRUE(sim);
    auto r = daily(sim->env(), std::chrono::milliseconds(8000));
    ASSERT_TRUE(r.timed_out) << r.out;

    const json s = state();
    EXPECT_EQ(s["Πρώτος::last_run"]["result"], "read");
    EXPECT_EQ(s["Πρώτος::last_run"]["new_pdfs"], 1);
    EXPECT_EQ(s["Δεύτερος::last_run"], old_record);
    EXPECT_EQ(s["Τρίτος::last_run"], old_record);
}

}  // namespace
}  // namespace kivotos::test

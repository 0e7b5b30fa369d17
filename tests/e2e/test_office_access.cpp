// Clients served with the office's own myDATA credential: the built workers over a
// mixed registry against kivotos-sim, whose office is authorised by some ΑΦΜs only.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "office/office_passphrase.hpp"
#include "platform/platform.hpp"
#include "support/process_runner.hpp"
#include "support/scoped_env.hpp"
#include "support/sim.hpp"
#include "support/temp_dir.hpp"

namespace kivotos::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Each ΑΦΜ below is written out again as a literal in REGISTRY, so changing one means changing
// both places. The four that should pass do carry a valid check digit: for 094000012 the weighted
// sum is 9*128 + 4*64 + 1*2 = 1410, which leaves 2 modulo 11, the last digit.
constexpr const char* OWN_AFM = "094000012";      // own credentials u1/k1
constexpr const char* SERVED_AFM = "094000024";   // authorised the office
constexpr const char* REFUSED_AFM = "094000036";  // never authorised it
// The weighted sum of the first eight digits is 1004, which leaves 3 modulo 11, while the last
// digit is 9.
constexpr const char* BAD_AFM = "123456789";      // fails the check digit
constexpr const char* ERROR_AFM = "094000048";    // myDATA answers its calls with an error
// The tests look for this text as a substring of output, files and requests, so it has to be
// something that cannot turn up there by chance.
constexpr const char* OFFICE_KEY = "office-secret-key-7f3a";

// Row order matters: the daily test compares the myDATA calls as an ordered list that follows
// these rows. Only the first row has credentials; the other four leave both columns empty, which
// is what makes them candidates for the office. The empty output_folder puts downloads below the
// base folder, under the client's name.
constexpr const char* REGISTRY =
    "client_folder_name,afm,aade_user_id,subscription_key,start_date,output_folder\r\n"
    "Ίδιος,094000012,u1,k1,01/10/2026,\r\n"
    "Μέσω Γραφείου,094000024,,,01/10/2026,\r\n"
    "Χωρίς Εξουσιοδότηση,094000036,,,01/10/2026,\r\n"
    "Λάθος ΑΦΜ,123456789,,,01/10/2026,\r\n"
    "Σφάλμα,094000048,,,01/10/2026,\r\n";

json doc(const std::string& mark, const std::string& afm, const std::string& host = "files.localhost") {
    return {{"mark", mark},
            {"issue_date", "2026-11-02"},
            {"counterpart_afm", afm},
            {"net", "10.00"},
            {"vat", "2.40"},
            {"gross", "12.40"},
            {"url", "http://" + host + ":{port}/inv/" + afm + "/" + mark}};
}

// The simulator: the own account, the office, and the office-served entities; every
// PDF names the ΑΦΜ of its own client (the content check needs the client's ΑΦΜ).
json scenario() {
    json routes = json::array();
    // Three clients on two hosts give six routes, one of the hosts being an AADE one. The erroring
    // client has no PDF route because it has no documents to link to.
    for (const char* afm : {OWN_AFM, SERVED_AFM, REFUSED_AFM}) {
        for (const char* host : {"files.localhost", "www1.aade.localhost"})
            routes.push_back({{"host", host},
                              {"path_prefix", std::string("/inv/") + afm + "/"},
                              {"pdf_text", std::string("ΑΦΜ ") + afm}});
    }
    // The query condition limits this answer to one entity, so RequestDocs calls for the other
    // clients are answered from the accounts and entities below. Status 400 keeps this case apart
    // from the refusal, which the worker reports as 403.
    routes.push_back({{"host", SIM_MYDATA_HOST},
                      {"path", "/myDATA/RequestDocs"},
                      {"query", {{"entityVatNumber", ERROR_AFM}}},
                      {"status", 400},
                      {"body", "<error>bad entity</error>"}});
    // The refused entity has a document just as the served one does, and only the office's
    // authorised list tells them apart. A missing download for it therefore shows a refusal and
    // not an empty answer.
    json mydata = {
        {"accounts", json::array({{{"user_id", "u1"},
                                   {"subscription_key", "k1"},
                                   {"afm", OWN_AFM},
                                   {"documents", json::array({doc("400000000000101", OWN_AFM)})}}})},
        {"entities",
         json::array(
             {{{"afm", SERVED_AFM},
               {"documents", json::array({doc("400000000000201", SERVED_AFM),
                                          doc("400000000000202", SERVED_AFM, "www1.aade.localhost")})}},
              {{"afm", REFUSED_AFM}, {"documents", json::array({doc("400000000000301", REFUSED_AFM)})}}})},
        {"offices", json::array({{{"user_id", "office-user"},
                                  {"subscription_key", OFFICE_KEY},
                                  {"authorised", json::array({SERVED_AFM})}}})}};
    return {{"routes", routes}, {"mydata", mydata}};
}

// The key is written here in plain form, which is why files_holding() has to pass over
// office.json.
std::string office_file() {
    return json({{"aade_user_id", "office-user"}, {"subscription_key", OFFICE_KEY}, {"afm", "800000002"}})
        .dump();
}

// Compares whole lines, so a message with anything added or cut off does not count. The position
// of the line is not checked.
bool has_line(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Binary mode keeps the bytes as they are on disk, which the search for the key relies on. A file
// that cannot be opened gives an empty string.
std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file below `root` but office.json itself that holds `text`.
std::vector<std::string> files_holding(const fs::path& root, const std::string& text) {
    // The paths are returned instead of a yes or no, so a failed comparison with an empty list
    // prints which files hold the text.
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // The exclusion goes by file name at any depth, so a copy of the key under another name is
        // still found.
        if (!entry.is_regular_file() || entry.path().filename() == "office.json") continue;
        if (file_text(entry.path()).find(text) != std::string::npos) found.push_back(entry.path().string());
    }
    return found;
}

// The office key reached only the tax authority's hosts.
void expect_key_only_on_aade(const std::vector<SimRequest>& requests) {
    for (const auto& r : requests) {
        // A host counts as the tax authority's when it equals the suffix or ends with a dot and
        // the suffix. Without the dot, an unrelated name that merely ends in the same letters
        // would be let off the check.
        const bool aade =
            r.host == SIM_AADE_SUFFIX || r.host.ends_with(std::string(".") + std::string(SIM_AADE_SUFFIX));
        if (aade) continue;
        // Header values, query and path are searched separately, since a key could be carried by
        // any of them. The header name goes into the failure message to show where it was found.
        for (const auto& [name, value] : r.headers)
            EXPECT_EQ(value.find(OFFICE_KEY), std::string::npos) << r.host << " " << name;
        EXPECT_EQ(r.query.find(OFFICE_KEY), std::string::npos) << r.host;
        EXPECT_EQ(r.path.find(OFFICE_KEY), std::string::npos) << r.host;
    }
}

class OfficeAccess : public ::testing::Test {
protected:
    TempDir dir{"office-access"};
    std::unique_ptr<Sim> sim;

    void SetUp() override {
        sim = Sim::start(scenario());
        // A fatal failure here keeps the test body from running, so the tests and helpers can use
        // sim without checking it for null.
        ASSERT_TRUE(sim);
        dir.write("clients.csv", REGISTRY);
    }

    RunOptions options() const {
        RunOptions o;
        o.cwd = dir.path();
        o.env = sim->env();
        // The key store is moved into the test folder, so a run does not touch that of the user
        // running the tests. It has to be set after the simulator's environment is assigned,
        // because that assignment replaces the whole map.
        o.env["XDG_DATA_HOME"] = (dir / "xdg").string();
        return o;
    }

    // The base folder is below the test folder, so files_holding(dir.path(), ...) also covers
    // everything downloaded and the state.
    RunResult daily() const {
        return run_process({kivotos_bin().string(), "--download", "--clients", (dir / "clients.csv").string(),
                            "--base-dir", (dir / "app").string(), "--json-events"},
                           options());
    }

    // RequestDocs calls as (user id, entityVatNumber or "-").
    std::vector<std::pair<std::string, std::string>> mydata_calls() const {
        std::vector<std::pair<std::string, std::string>> calls;
        for (const auto& r : sim->requests_to(SIM_MYDATA_HOST)) {
            const auto entity = r.params.find("entityVatNumber");
            // An absent header becomes an empty user id and an absent parameter becomes "-", so a
            // call without entityVatNumber differs from one that sends it empty. The pairs keep
            // the order of the requests: an own call reads ("u1", "-") and an office one
            // ("office-user", "094000024").
            calls.emplace_back(r.headers.count("aade-user-id") ? r.headers.at("aade-user-id") : "",
                               entity == r.params.end() ? "-" : entity->second);
        }
        return calls;
    }
};

TEST_F(OfficeAccess, DailyRunServesOwnAndAuthorisedClientsAndNamesEveryRefusal) {
    dir.write("office.json", office_file());
    auto r = daily();
    // The exit status is 0 and the last line is "Done." even though three of the five clients get
    // nothing: a client that is refused does not fail the run.
    ASSERT_EQ(r.status, 0) << r.err;
    const auto m = r.log_messages();
    EXPECT_EQ(m.back(), "Done.");

    // This client is dropped before any request: the list of expected calls further down has no
    // pair for it.
    EXPECT_TRUE(
        has_line(m, std::string("Skipping client 'Λάθος ΑΦΜ': no API credentials of its own, and its ΑΦΜ '") +
                        BAD_AFM + "' fails the check digit, so the office's access cannot serve it."));
    // The message names the ΑΦΜ because the same office credentials work for another client in
    // this run, so the fault lies with this one authorisation.
    EXPECT_TRUE(has_line(
        m, std::string("[Χωρίς Εξουσιοδότηση] AUTH ERROR (403) on RequestDocs - το myDATA αρνήθηκε "
                       "την πρόσβαση του γραφείου στον ΑΦΜ ") +
               REFUSED_AFM + ": ο πελάτης πρέπει να εξουσιοδοτήσει το γραφείο (λογιστή) στο TAXISnet."));

    // For a status other than 403 the server's own answer is quoted first, and the missing
    // authorisation is offered only as a possible cause.
    EXPECT_TRUE(has_line(
        m, std::string("[Σφάλμα] HTTP ERROR 400 on RequestDocs: <error>bad entity</error> - ο πελάτης "
                       "με ΑΦΜ ") +
               ERROR_AFM +
               " διαβάζεται μέσω γραφείου: αν δεν έχει εξουσιοδοτήσει το γραφείο (λογιστή) "
               "στο TAXISnet, το myDATA αρνείται την πρόσβαση."));

    // Own credentials never name an entity; the office names exactly the client's ΑΦΜ.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"u1", "-"}, {"office-user", SERVED_AFM}, {"office-user", REFUSED_AFM}, {"office-user", ERROR_AFM}};
    // Comparing the full list fixes the number and order of the calls as well as their content:
    // five registry rows give four calls, with no second attempt after the 403 or the 400.
    EXPECT_EQ(mydata_calls(), expected);
    for (const auto& req : sim->requests_to(SIM_MYDATA_HOST))
        if (req.headers.at("aade-user-id") == "office-user") {
            EXPECT_EQ(req.headers.at("ocp-apim-subscription-key"), OFFICE_KEY);
        }
    // Document links never get entityVatNumber; the AADE-hosted one gets the office's key.
    for (const auto& req : sim->requests()) {
        // myDATA itself is left out, since there the parameter is expected for the office's
        // clients.
        if (req.host == SIM_MYDATA_HOST) continue;
        EXPECT_EQ(req.params.count("entityVatNumber"), 0u) << req.host << req.path;
        // The only document linked on this host is 400000000000202, which belongs to the
        // office-served client, so the office's user id is the one to expect.
        if (req.host == "www1.aade.localhost") {
            EXPECT_EQ(req.headers.at("aade-user-id"), "office-user");
        }
    }

    const fs::path app = dir / "app";
    EXPECT_TRUE(fs::exists(app / "Ίδιος" / "2026-11" / "400000000000101.pdf"));
    EXPECT_TRUE(fs::exists(app / "Μέσω Γραφείου" / "2026-11" / "400000000000201.pdf"));
    EXPECT_TRUE(fs::exists(app / "Μέσω Γραφείου" / "2026-11" / "400000000000202.pdf"));
    // The simulator does hold document 400000000000301 for this client, so the missing folder
    // comes from the refusal.
    EXPECT_FALSE(fs::exists(app / "Χωρίς Εξουσιοδότηση" / "2026-11"));
    auto state = json::parse(dir.read("app/state.json"));
    // The value stored for a client is the highest mark fetched: of 400000000000201 and
    // 400000000000202 the second is kept. The marks have 15 digits and need a 64-bit literal.
    EXPECT_EQ(state["Ίδιος::RequestDocs"], 400000000000101LL);
    EXPECT_EQ(state["Μέσω Γραφείου::RequestDocs"], 400000000000202LL);
    // Absence is tested with contains(), because operator[] on a non-const json object would
    // insert the missing key. A client that was refused or skipped must leave no mark behind.
    EXPECT_FALSE(state.contains("Χωρίς Εξουσιοδότηση::RequestDocs"));
    EXPECT_FALSE(state.contains("Λάθος ΑΦΜ::RequestDocs"));

    EXPECT_EQ(r.out.find(OFFICE_KEY), std::string::npos);
    EXPECT_EQ(r.err.find(OFFICE_KEY), std::string::npos);
    // This takes in the state, the downloads and the key store, all of which lie below the test
    // folder.
    EXPECT_EQ(files_holding(dir.path(), OFFICE_KEY), std::vector<std::string>());
    expect_key_only_on_aade(sim->requests());
}

// Without a usable office file everything is as before it existed: the clients without
// credentials of their own are skipped with the usual line, the others served.
TEST_F(OfficeAccess, MissingOrBrokenOfficeFileLeavesOnlyOwnCredentials) {
    // One state of office.json: no content means the file does not exist. The warning is only the
    // beginning of the expected line, since the rest may carry details of the error.
    struct Case {
        const char* what;
        std::optional<std::string> content;
        std::string warning;  // the one line expected about the file, or empty
    };
    // The second case is cut off in the middle of the object, while the third is valid JSON
    // without the key; both get the same general warning. The last has a key that cannot be opened
    // here and gets a warning of its own.
    const std::vector<Case> cases = {
        {"missing", std::nullopt, ""},
        {"not JSON", std::string("{\"aade_user_id\": \"office-user\", "),
         "Προειδοποίηση: δεν διαβάστηκε το office.json ("},
        {"no key", json({{"aade_user_id", "office-user"}}).dump(),
         "Προειδοποίηση: δεν διαβάστηκε το office.json ("},
        {"protected elsewhere",
         json({{"aade_user_id", "office-user"}, {"subscription_key", "sbox:AAAA"}}).dump(),
         "Προειδοποίηση: το κλειδί του γραφείου στο office.json προστατεύτηκε από άλλο χρήστη"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one folder and one simulator, so downloads, state, office file and
        // request list are reset each time. Otherwise a PDF left by the case before would satisfy
        // the check at the end of the loop.
        fs::remove_all(dir / "app");
        fs::remove(dir / "office.json");
        if (c.content) dir.write("office.json", *c.content);
        const std::string before = c.content ? dir.read("office.json") : "";
        sim->clear_requests();
        auto r = daily();
        ASSERT_EQ(r.status, 0) << r.err;
        const auto m = r.log_messages();
        EXPECT_EQ(m.back(), "Done.");
        // Counts every line that mentions the file, not just those with the expected wording, so a
        // second message about it would fail the test too. A file that is simply missing gives
        // none.
        const auto warnings = std::count_if(m.begin(), m.end(), [](const std::string& line) {
            return line.find("office.json") != std::string::npos;
        });
        EXPECT_EQ(warnings, c.warning.empty() ? 0 : 1);
        if (!c.warning.empty()) {
            // rfind() with position 0 can match only at the start of the line, which makes this a
            // prefix test.
            EXPECT_TRUE(std::any_of(m.begin(), m.end(),
                                    [&](const std::string& l) { return l.rfind(c.warning, 0) == 0; }));
        }
        // The client with the bad ΑΦΜ gets the same line as the rest here: without an office to
        // serve it, its check digit is not what stops it.
        for (const char* name : {"Μέσω Γραφείου", "Χωρίς Εξουσιοδότηση", "Λάθος ΑΦΜ", "Σφάλμα"})
            EXPECT_TRUE(
                has_line(m, std::string("Skipping client '") + name + "': API credentials not set yet."));
        const std::vector<std::pair<std::string, std::string>> only_own = {{"u1", "-"}};
        EXPECT_EQ(mydata_calls(), only_own);
        EXPECT_TRUE(fs::exists(dir / "app" / "Ίδιος" / "2026-11" / "400000000000101.pdf"));
        if (c.content) {
            // A file the worker cannot use must stay byte for byte as the user left it.
            EXPECT_EQ(dir.read("office.json"), before);
        }
    }
}

// The period worker, as the window starts it, for each kind of client of the registry.
TEST_F(OfficeAccess, PeriodRunSendsTheEntityOnlyForOfficeServedClients) {
    fs::create_directories(dir / "exe");
    // The worker runs from a copy inside the test folder, so whatever it writes beside its
    // executable is also covered by the search for the key at the end.
    const fs::path exe = install_kivotos(dir / "exe");
    dir.write("office.json", office_file());
    // Runs the worker for one client over November 2026, the month of every document in the
    // scenario. The request list is emptied first, so mydata_calls() afterwards describes this run
    // alone; anything to be checked about a run's requests must be checked before the next call.
    auto period = [&](const std::string& client, std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {platform::from_path(exe),
                                         "--period-download",
                                         "--clients",
                                         (dir / "clients.csv").string(),
                                         "--base-dir",
                                         (dir / "out").string(),
                                         "--client",
                                         client,
                                         "--from",
                                         "01/11/2026",
                                         "--to",
                                         "30/11/2026"};
        args.insert(args.end(), extra.begin(), extra.end());
        sim->clear_requests();
        return run_process(args, options());
    };

    auto served = period("Μέσω Γραφείου");
    ASSERT_EQ(served.status, 0) << served.err;
    EXPECT_EQ(served.last_log_message(), "Done.");
    EXPECT_EQ(mydata_calls(),
              (std::vector<std::pair<std::string, std::string>>{{"office-user", SERVED_AFM}}));
    EXPECT_TRUE(fs::exists(dir / "out" / "Μέσω Γραφείου" / "2026-11" / "400000000000201.pdf"));
    EXPECT_TRUE(fs::exists(dir / "out" / "Μέσω Γραφείου" / "2026-11" / "400000000000202.pdf"));
    // Has to come before the next period() call, which clears the requests.
    expect_key_only_on_aade(sim->requests());

    // Building only the index or only the report still has to ask myDATA, and must do so with the
    // same office identity and entity as a download.
    auto index_only = period("Μέσω Γραφείου", {"--index-only"});
    ASSERT_EQ(index_only.status, 0);
    EXPECT_EQ(mydata_calls(),
              (std::vector<std::pair<std::string, std::string>>{{"office-user", SERVED_AFM}}));
    auto report_only = period("Μέσω Γραφείου", {"--report-only"});
    ASSERT_EQ(report_only.status, 0);
    EXPECT_EQ(mydata_calls(),
              (std::vector<std::pair<std::string, std::string>>{{"office-user", SERVED_AFM}}));

    auto refused = period("Χωρίς Εξουσιοδότηση");
    // A refusal ends the run with status 0 and is told only through the log, as in the daily run.
    ASSERT_EQ(refused.status, 0);
    EXPECT_TRUE(has_line(
        refused.log_messages(),
        std::string("ΣΦΑΛΜΑ ΠΡΟΣΒΑΣΗΣ (403): το myDATA αρνήθηκε την πρόσβαση του γραφείου στον ΑΦΜ ") +
            REFUSED_AFM + ": ο πελάτης πρέπει να εξουσιοδοτήσει το γραφείο (λογιστή) στο TAXISnet."));
    // Here the client's whole folder must be absent, not just its month.
    EXPECT_FALSE(fs::exists(dir / "out" / "Χωρίς Εξουσιοδότηση"));

    auto error = period("Σφάλμα");
    ASSERT_EQ(error.status, 0);
    EXPECT_TRUE(has_line(error.log_messages(),
                         std::string("ΣΦΑΛΜΑ HTTP 400: <error>bad entity</error> - ο πελάτης με ΑΦΜ ") +
                             ERROR_AFM +
                             " διαβάζεται μέσω γραφείου: αν δεν έχει εξουσιοδοτήσει "
                             "το γραφείο (λογιστή) στο TAXISnet, το myDATA αρνείται "
                             "την πρόσβαση."));

    auto own = period("Ίδιος");
    ASSERT_EQ(own.status, 0);
    EXPECT_EQ(mydata_calls(), (std::vector<std::pair<std::string, std::string>>{{"u1", "-"}}));
    EXPECT_TRUE(fs::exists(dir / "out" / "Ίδιος" / "2026-11" / "400000000000101.pdf"));

    // A bad ΑΦΜ is not served through the office: asked with its own (empty) user id.
    auto bad = period("Λάθος ΑΦΜ");
    ASSERT_EQ(bad.status, 0);
    // The daily run skips this client without a request, but the period worker does make one call.
    // It carries no entity, so the office's identity is not used for it.
    EXPECT_EQ(mydata_calls(), (std::vector<std::pair<std::string, std::string>>{{"", "-"}}));

    // All seven runs are checked here together, by pointer so that the results are not copied.
    for (const auto* run : {&served, &index_only, &report_only, &refused, &error, &own, &bad}) {
        EXPECT_EQ(run->out.find(OFFICE_KEY), std::string::npos);
        EXPECT_EQ(run->err.find(OFFICE_KEY), std::string::npos);
    }
    EXPECT_EQ(files_holding(dir.path(), OFFICE_KEY), std::vector<std::string>());
}

// The office passphrase: keys protected on one computer (one local key store) are read
// by the workers of another (another store) once that one has been given the passphrase.
TEST_F(OfficeAccess, KeysProtectedWithThePassphraseAreReadWithAnotherLocalKeyStore) {
    const fs::path clients = dir / "clients.csv";
    // Replaces the registry from SetUp() with one client of each kind, so the only calls to expect
    // in the end are one own and one office call.
    dir.write("clients.csv",
              "client_folder_name,afm,aade_user_id,subscription_key,start_date,output_folder\r\n"
              "Ίδιος,094000012,u1,k1,01/10/2026,\r\n"
              "Μέσω Γραφείου,094000024,,,01/10/2026,\r\n");
    dir.write("office.json", office_file());
    const std::string passphrase = "το γραφείο μας 2026";
    {
        // The first computer sets it and saves every key with it.
        ScopedEnv here("XDG_DATA_HOME", (dir / "store-a").string());
        // The passphrase has to be set before the keys are protected again, since the second call
        // works with what the first one stored.
        ASSERT_TRUE(office::set_office_passphrase(clients, passphrase, "", office::smallest_kdf_limits()));
        ASSERT_TRUE(office::reprotect_office_keys(clients));
    }
    const std::string registry = dir.read("clients.csv");
    // The user id stays readable in the registry and only the key column is replaced.
    EXPECT_NE(registry.find(",u1,obox:"), std::string::npos) << registry;
    // files_holding() passes over office.json, so its key is checked here: the quote before the
    // prefix shows that a JSON value starts with it.
    EXPECT_NE(dir.read("office.json").find("\"obox:"), std::string::npos);
    EXPECT_EQ(files_holding(dir.path(), OFFICE_KEY), std::vector<std::string>());
    EXPECT_EQ(dir.read("office_key.json").find(passphrase), std::string::npos);

    // Another computer without the passphrase: both clients are skipped, named once.
    auto on_b = [&] {
        auto o = options();
        o.env["XDG_DATA_HOME"] = (dir / "store-b").string();
        return run_process({kivotos_bin().string(), "--download", "--clients", clients.string(), "--base-dir",
                            (dir / "app").string()},
                           o);
    };
    auto before = on_b();
    ASSERT_EQ(before.status, 0) << before.err;
    EXPECT_TRUE(
        has_line(before.log_messages(),
                 "Η κωδική φράση του γραφείου δεν έχει δοθεί σε αυτόν τον υπολογιστή: τα κλειδιά των «Ίδιος» "
                 "δεν διαβάζονται εδώ και παραλείπονται. Δώσ' την μία φορά στο «Γραφείο» → «Κωδική φράση "
                 "γραφείου…»."))
        << before.out;
    // Neither the own nor the office account is tried with a key that could not be read. It also
    // means the request list is still empty for the final comparison, so it needs no clearing.
    EXPECT_TRUE(sim->requests_to(SIM_MYDATA_HOST).empty());

    {
        ScopedEnv there("XDG_DATA_HOME", (dir / "store-b").string());
        // A wrong passphrase is refused, and nothing is touched.
        const auto wrong = office::enter_office_passphrase(clients, "λάθος φράση του γραφείου");
        EXPECT_EQ(wrong.outcome, office::FileUpdate::Outcome::refused);
        EXPECT_EQ(wrong.text, "Λάθος κωδική φράση — δεν άλλαξε τίποτα.");
        // Besides the refused attempt, this shows that the earlier run on this computer did not
        // create a store either.
        EXPECT_FALSE(fs::exists(dir / "store-b"));
        EXPECT_EQ(dir.read("clients.csv"), registry);
        // Has to happen while the second store is selected, because this is what lets the next
        // on_b() read the keys.
        ASSERT_TRUE(office::enter_office_passphrase(clients, passphrase));
    }
    auto after = on_b();
    ASSERT_EQ(after.status, 0) << after.err;
    EXPECT_EQ(after.out.find("δεν διαβάζονται εδώ"), std::string::npos) << after.out;
    // These are the first myDATA calls of the whole test, and both identities now work from keys
    // protected on the first computer.
    EXPECT_EQ(mydata_calls(),
              (std::vector<std::pair<std::string, std::string>>{{"u1", "-"}, {"office-user", SERVED_AFM}}));
    EXPECT_TRUE(fs::exists(dir / "app" / "Ίδιος" / "2026-11" / "400000000000101.pdf"));
    EXPECT_TRUE(fs::exists(dir / "app" / "Μέσω Γραφείου" / "2026-11" / "400000000000201.pdf"));
    EXPECT_EQ(after.out.find(passphrase), std::string::npos);
}

}  // namespace
}  // namespace kivotos::test

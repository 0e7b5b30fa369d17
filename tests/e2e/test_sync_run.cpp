// A whole download run of the built worker over two clients against kivotos-sim: the
// retry, the sync, the workbooks and the pruning happen at their places in the run.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "download_invoices/pending_workbook.hpp"
#include "support/process_runner.hpp"
#include "support/sim.hpp"
#include "support/temp_dir.hpp"
#include "support/xlsx_reader.hpp"

namespace kivotos::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Two clients with complementary pasts share one run: the first has no saved state, one document
// that downloads and one that cannot, the second has a saved MARK, a seeded pending entry and
// nothing new. The log positions of their lines are then compared, and the files, workbook and
// state are read back.
TEST(SyncRun, TwoClientsRetrySyncListAndPruneInTheRunsOrder) {
    // The first link is served by the files.localhost route below; gone.localhost has no route, so
    // that download fails and MARK ...12 becomes the pending one. The simulator puts its own port
    // in place of {port}, which is why the hyperlink check further down uses sim->origin().
    json docs_a = json::array({
        {{"mark", "400000000000011"},
         {"issue_date", "2026-11-02"},
         {"url", "http://files.localhost:{port}/inv/11"}},
        {{"mark", "400000000000012"},
         {"issue_date", "2026-11-03"},
         {"url", "http://gone.localhost:{port}/x/12"}},
    });
    // The route matches by path prefix and its PDF text carries the first client's AFM from
    // clients.csv. The second account answers with an empty list, which leads to the "no new
    // records" line.
    json scenario = {
        {"routes",
         json::array(
             {{{"host", "files.localhost"}, {"path_prefix", "/inv/"}, {"pdf_text", "ΑΦΜ 094000017"}}})},
        {"mydata",
         {{"accounts",
           json::array({{{"user_id", "ua"}, {"subscription_key", "ka"}, {"documents", docs_a}},
                        {{"user_id", "ub"}, {"subscription_key", "kb"}, {"documents", json::array()}}})}}}};
    auto sim = Sim::start(scenario);
    ASSERT_TRUE(sim);

    TempDir dir("sync-run");
    // The first client has a start_date, which its first sync uses as the lower bound; the second
    // has none and continues from its saved MARK.
    dir.write("clients.csv",
              "client_folder_name,afm,aade_user_id,subscription_key,start_date,output_folder\r\n"
              "Άλφα Α.Ε,094000017,ua,ka,01/10/2026,\r\n"
              "Βήτα ΙΚΕ,094000025,ub,kb,,\r\n");
    // Βήτα has synced before and holds a pending entry without a link.
    dir.write(
        "app/state.json",
        R"({"Βήτα ΙΚΕ::RequestDocs": 5, "Βήτα ΙΚΕ::pending": {"77": {"url": "", "date": "2026-09-01"}}})");

    RunOptions options;
    options.cwd = dir.path();
    // This assignment replaces the whole environment map, so XDG_DATA_HOME has to be set after it.
    // That variable keeps the worker's per-user data inside the temporary folder.
    options.env = sim->env();
    options.env["XDG_DATA_HOME"] = (dir / "xdg").string();
    auto r = run_process({kivotos_bin().string(), "--download", "--clients", (dir / "clients.csv").string(),
                          "--base-dir", (dir / "app").string(), "--json-events"},
                         options);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto m = r.log_messages();
    // Finds the first line equal to the whole text and returns its index. A missing line is
    // reported by EXPECT, since a fatal ASSERT cannot be used in a lambda that returns a value;
    // the index is then m.size(), past every real line.
    auto at = [&](const std::string& text) {
        auto it = std::find(m.begin(), m.end(), text);
        EXPECT_NE(it, m.end()) << text;
        return it - m.begin();
    };
    // Same as at(), but compares the beginning only, for lines whose end the test leaves open,
    // such as the closing date of the first sync. rfind(prefix, 0) can match at position 0 and
    // nowhere else.
    auto starts_at = [&](const std::string& prefix) {
        auto it =
            std::find_if(m.begin(), m.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
        EXPECT_NE(it, m.end()) << prefix;
        return it - m.begin();
    };
    const auto a_sync =
        starts_at("[Άλφα Α.Ε] RequestDocs: first sync - fetching only invoices issued 01/10/2026 to ");
    const auto a_summary = starts_at("[Άλφα Α.Ε] RequestDocs: scanned 2 document(s) across 1 page(s)");
    // Two documents were scanned and MARK ...11 was saved, so the count with a link still missing
    // is 1.
    const auto a_lists =
        at("[Άλφα Α.Ε] 1 invoice(s) with a link are still not downloaded - see ΕΚΚΡΕΜΗ_ΠΑΡΑΣΤΑΤΙΚΑ.xlsx "
           "inside each month folder.");
    const auto b_retry = at("[Βήτα ΙΚΕ] Retrying 1 previously failed/deferred PDF(s)...");
    // The 5 comes from the seeded RequestDocs value: the sync asks for MARKs above the saved one.
    const auto b_sync = at("[Βήτα ΙΚΕ] RequestDocs: page 1, mark > 5");
    const auto b_none = at("[Βήτα ΙΚΕ] RequestDocs: no new records (1 page(s) checked).");
    const auto b_pruned = at("[Βήτα ΙΚΕ] Καθαρίστηκαν 1 άδειοι φάκελοι μήνα.");
    const auto done = at("Done.");
    // The chain of strict comparisons fixes the full order: the first client is finished, lists
    // included, before the second begins, and the second's retry comes before its sync and its
    // pruning last.
    EXPECT_LT(a_sync, a_summary);
    EXPECT_LT(a_summary, a_lists);
    EXPECT_LT(a_lists, b_retry);
    EXPECT_LT(b_retry, b_sync);
    EXPECT_LT(b_sync, b_none);
    EXPECT_LT(b_none, b_pruned);
    EXPECT_LT(b_pruned, done);
    // at() found the first "Done."; this also requires that nothing is logged after it.
    EXPECT_EQ(m.back(), "Done.");

    const fs::path a = dir / "app" / "Άλφα Α.Ε";
    EXPECT_TRUE(fs::exists(a / "2026-11" / "400000000000011.pdf"));
    EXPECT_TRUE(fs::exists(a / "ΕΥΡΕΤΗΡΙΟ.csv"));
    auto book = read_xlsx((a / "2026-11" / "ΕΚΚΡΕΜΗ_ΠΑΡΑΣΤΑΤΙΚΑ.xlsx").string());
    ASSERT_TRUE(book);
    const auto& sheet = book->sheets.at(0);
    EXPECT_EQ(sheet.name, "Εκκρεμή");
    // Row 1 is the header and row 2 the one failed document, so the downloaded MARK ...11 is not
    // listed.
    EXPECT_EQ(sheet.max_row(), 2);
    EXPECT_EQ(sheet.text("A2"), "400000000000012");
    EXPECT_EQ(sheet.text("B2"), "2026-11-03");
    EXPECT_EQ(sheet.hyperlinks.at("C2"), sim->origin("gone.localhost") + "/x/12");
    EXPECT_EQ(sheet.text("D2"), "απέτυχε το κατέβασμα - θα ξαναδοκιμαστεί αυτόματα");
    // The month folder made for Βήτα's linkless retry was empty, so it went.
    EXPECT_FALSE(fs::exists(dir / "app" / "Βήτα ΙΚΕ" / "2026-09"));

    auto state = json::parse(dir.read("app/state.json"));
    // The saved MARK advances to ...12 although that PDF failed. Later syncs will ask above it, so
    // the pending entry checked next is what keeps the document from being forgotten.
    EXPECT_EQ(state["Άλφα Α.Ε::RequestDocs"], 400000000000012LL);
    EXPECT_EQ(state["Άλφα Α.Ε::pending"]["400000000000012"]["date"], "2026-11-03");
    // The whole object is compared: the retry keeps the entry's url and date and adds the cause,
    // and no other entry may appear.
    EXPECT_EQ(state["Βήτα ΙΚΕ::pending"],
              json({{"77", {{"url", ""}, {"date", "2026-09-01"}, {"cause", "no_link"}}}}));
}

// A month folder that cannot be made (a plain file in its place) is the middle
// client's problem: its document stays pending and its MARK stays, the third client is
// served, and the run ends with status 0.
// The window's download skips the pending PDFs but asks again for the structured forms
// left for later, before the client's pass; a run with the step off leaves them.
TEST(SyncRun, ADownloadThatSkipsThePendingPdfsStillAsksForTheFormsLeftForLater) {
    // The account lists no documents while the provider does serve MARK ...31, so the XML can
    // reach the disk only through the seeded xml_pending entry.
    const json scenario = {
        {"einvoices", json::array({{{"mark", "400000000000031"},
                                    {"issue_date", "2026-11-02"},
                                    {"counterpart_afm", "094000017"},
                                    {"url", "http://prov.localhost:{port}/d/31"}}})},
        {"mydata",
         {{"accounts",
           json::array({{{"user_id", "ua"}, {"subscription_key", "ka"}, {"documents", json::array()}}})}}}};
    auto sim = Sim::start(scenario);
    ASSERT_TRUE(sim);
    // Both runs share the simulator, but each gets a new folder and a freshly written state, so
    // the first cannot affect the second.
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "on" : "--no-structured");
        TempDir dir("sync-run-xml");
        dir.write("clients.csv",
                  "client_folder_name,afm,aade_user_id,subscription_key,start_date,output_folder\r\n"
                  "Άλφα Α.Ε,094000017,ua,ka,,\r\n");
        // The state file is written by the test itself, so the link needs the simulator's real
        // origin here instead of the {port} placeholder used in scenarios.
        const json state = {{"Άλφα Α.Ε::RequestDocs", 5},
                            {"Άλφα Α.Ε::xml_pending",
                             {{"400000000000031",
                               {{"url", sim->origin("prov.localhost") + "/d/31"}, {"date", "2026-11-02"}}}}}};
        dir.write("app/state.json", state.dump());
        RunOptions options;
        options.cwd = dir.path();
        options.env = sim->env();
        options.env["XDG_DATA_HOME"] = (dir / "xdg").string();
        std::vector<std::string> args = {
            kivotos_bin().string(), "--download",           "--clients",     (dir / "clients.csv").string(),
            "--base-dir",           (dir / "app").string(), "--skip-pending"};
        if (!on) args.push_back("--no-structured");
        auto r = run_process(args, options);
        ASSERT_EQ(r.status, 0) << r.err;
        // The folder comes from the entry's date, 2026-11-02 giving 2026-11, and the file name
        // from its MARK. Comparing with `on` checks presence in one run and absence in the other.
        EXPECT_EQ(fs::exists(dir / "app" / "Άλφα Α.Ε" / "2026-11" / "400000000000031.xml"), on);
        const auto saved = json::parse(dir.read("app/state.json"));
        // Once the last waiting form is filed the key itself is removed, not left as an empty map.
        EXPECT_EQ(saved.contains("Άλφα Α.Ε::xml_pending"), !on);
        const auto m = r.log_messages();
        const bool said = std::find(m.begin(), m.end(),
                                    "[Άλφα Α.Ε] Δομημένα παραστατικά: 1 αποθηκεύτηκαν, 0 μένουν για το "
                                    "επόμενο τρέξιμο.") != m.end();
        EXPECT_EQ(said, on);
    }
}

TEST(SyncRun, OneClientsBlockedMonthFolderStopsOnlyThatClient) {
    // Builds a one-document list whose link ends in the MARK, so one /inv/ route serves all three
    // clients.
    auto doc = [](const std::string& mark) {
        return json::array({{{"mark", mark},
                             {"issue_date", "2026-11-02"},
                             {"url", "http://files.localhost:{port}/inv/" + mark}}});
    };
    json accounts = json::array();
    // The first element names std::pair and fixes the list's type; the bare braces after it
    // convert to that type. The user_id is what tells the accounts apart, as the subscription key
    // is the same for all.
    for (const auto& [user, mark] :
         {std::pair{"u1", "400000000000021"}, {"u2", "400000000000022"}, {"u3", "400000000000023"}})
        accounts.push_back({{"user_id", user}, {"subscription_key", "k"}, {"documents", doc(mark)}});
    auto sim = Sim::start({{"routes", json::array({{{"host", "files.localhost"},
                                                    {"path_prefix", "/inv/"},
                                                    {"pdf_text", "ΑΦΜ 094000017"}}})},
                           {"mydata", {{"accounts", accounts}}}});
    ASSERT_TRUE(sim);

    TempDir dir("sync-run");
    dir.write("clients.csv",
              "client_folder_name,afm,aade_user_id,subscription_key,start_date,output_folder\r\n"
              "Ένα,094000017,u1,k,01/10/2026,\r\n"
              "Δύο,094000017,u2,k,01/10/2026,\r\n"
              "Τρία,094000017,u3,k,01/10/2026,\r\n");
    // A directory cannot be created where a regular file already has its name, so the client's
    // month folder fails while its parent folder stays usable.
    dir.write("app/Δύο/2026-11", "a file where the month folder belongs");

    RunOptions options;
    options.cwd = dir.path();
    options.env = sim->env();
    options.env["XDG_DATA_HOME"] = (dir / "xdg").string();
    auto r = run_process({kivotos_bin().string(), "--download", "--clients", (dir / "clients.csv").string(),
                          "--base-dir", (dir / "app").string()},
                         options);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.log_messages().back(), "Done.");
    // The warning must come exactly once. It is matched up to the opening bracket because the
    // system's cause follows there.
    int warnings = 0;
    for (const auto& m : r.log_messages())
        if (m.rfind("[Δύο] Προειδοποίηση: ο φάκελος " + (dir / "app" / "Δύο" / "2026-11").string() +
                        " δεν γράφεται (",
                    0) == 0)
            ++warnings;
    EXPECT_EQ(warnings, 1);

    EXPECT_TRUE(fs::exists(dir / "app" / "Ένα" / "2026-11" / "400000000000021.pdf"));
    EXPECT_TRUE(fs::exists(dir / "app" / "Τρία" / "2026-11" / "400000000000023.pdf"));
    auto state = json::parse(dir.read("app/state.json"));
    EXPECT_EQ(state["Τρία::RequestDocs"], 400000000000023LL);
    // contains() is used because operator[] on a non-const json object would insert the missing
    // key as null.
    EXPECT_FALSE(state.contains("Δύο::RequestDocs"));
    // The entry keeps the resolved link and the date, which a later retry needs to fetch the
    // document and choose its month folder.
    EXPECT_EQ(state["Δύο::pending"], json({{"400000000000022",
                                            {{"url", sim->origin("files.localhost") + "/inv/400000000000022"},
                                             {"date", "2026-11-02"},
                                             {"structured", true}}}}));
}

// The library's write of a pending workbook fails in a real run (the files it may write
// are limited to 4 KB, as a full disk or a quota would stop it): the run goes on and
// ends with status 0, and says so in its own line with the system's cause, in the event
// the window counts, and in the client's closing line; the earlier run's workbook, now
// out of date, is gone, and no text list or work file is left in its place.
TEST(SyncRun, APendingWorkbookThatCannotBeWrittenIsSaid) {
    // No route serves this host, so the download fails and the month needs a pending workbook.
    json docs = json::array({{{"mark", "400000000000012"},
                              {"issue_date", "2026-11-03"},
                              {"url", "http://gone.localhost:{port}/x/12"}}});
    auto sim = Sim::start(
        {{"mydata",
          {{"accounts",
            json::array({{{"user_id", "ua"}, {"subscription_key", "ka"}, {"documents", docs}}})}}}});
    ASSERT_TRUE(sim);
    TempDir dir("sync-run");
    dir.write("clients.csv",
              "client_folder_name,afm,aade_user_id,subscription_key,start_date,output_folder\r\n"
              "Άλφα Α.Ε,094000017,ua,ka,01/10/2026,\r\n");
    const fs::path month = dir / "app" / "Άλφα Α.Ε" / "2026-11";
    const fs::path workbook = month / "ΕΚΚΡΕΜΗ_ΠΑΡΑΣΤΑΤΙΚΑ.xlsx";
    fs::create_directories(month);
    // The earlier workbook is written before the size limit is lowered, so its absence after the
    // run shows that the worker removed it.
    ASSERT_TRUE(
        download::write_pending_workbook(
            workbook, {{"400000000000001", "2026-11-01", "https://x.localhost/1", "an earlier run's entry"}})
            .ok());

    RunOptions options;
    options.cwd = dir.path();
    options.env = sim->env();
    options.env["XDG_DATA_HOME"] = (dir / "xdg").string();
    // The limit and the ignored signal pass to the worker; the test's own files are written.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process that writes past the limit. Ignored, it lets the write
    // fail with EFBIG instead, which the worker can report.
    auto* previous = signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered; keeping the hard one lets an unprivileged process raise it
    // again afterwards.
    rlimit small{4096, old.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    auto r = run_process({kivotos_bin().string(), "--download", "--clients", (dir / "clients.csv").string(),
                          "--base-dir", (dir / "app").string(), "--json-events"},
                         options);
    // Both settings belong to the whole test process, so they are put back before the first ASSERT
    // that could leave the test early.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, previous);

    ASSERT_EQ(r.status, 0) << r.err;
    const auto m = r.log_messages();
    EXPECT_EQ(m.back(), "Done.");
    // Taken from the system's own text for EFBIG, so the expected lines follow the platform's
    // wording.
    const std::string cause = std::make_error_code(std::errc::file_too_large).message();
    EXPECT_NE(std::find(m.begin(), m.end(),
                        "    Προειδοποίηση: δεν γράφτηκε το " + workbook.string() + " (" + cause +
                            ") — το παλιό αρχείο διαγράφηκε, για να μη διαβαστεί ως τρέχον."),
              m.end())
        << r.out;
    // The closing line names the month 2026-11 instead of pointing to a workbook, since there is
    // no current one to open.
    EXPECT_NE(
        std::find(m.begin(), m.end(),
                  "[Άλφα Α.Ε] 1 παραστατικό(ά) με link δεν έχουν κατέβει ακόμη: χωρίς ενημερωμένη λίστα (δες "
                  "πιο πάνω): 2026-11. Όλα φαίνονται στην καρτέλα «Εκκρεμή»."),
        m.end())
        << r.out;
    // The cause here is the file size, so no line may blame a workbook held open in Excel.
    for (const auto& line : m) EXPECT_EQ(line.find("open in Excel"), std::string::npos) << line;
    std::vector<json> failed;
    for (const auto& e : r.event_lines())
        if (auto event = json::parse(e); event["event"] == "workbook_failed") failed.push_back(event);
    // Fatal, because failed[0] is read next; it also requires that the failure is announced once,
    // not repeated.
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0], json({{"client", "Άλφα Α.Ε"},
                               {"file", workbook.string()},
                               {"cause", cause},
                               {"event", "workbook_failed"}}));
    EXPECT_FALSE(fs::exists(workbook));
    EXPECT_FALSE(fs::exists(month / "ΕΚΚΡΕΜΗ_ΠΑΡΑΣΤΑΤΙΚΑ.txt"));
    EXPECT_FALSE(fs::exists(month / "ΕΚΚΡΕΜΗ_ΠΑΡΑΣΤΑΤΙΚΑ.xlsx.tmp"));
    // The state, written whole, still holds the entry: nothing is lost.
    auto state = json::parse(dir.read("app/state.json"));
    EXPECT_EQ(state["Άλφα Α.Ε::pending"]["400000000000012"]["date"], "2026-11-03");
}

}  // namespace
}  // namespace kivotos::test

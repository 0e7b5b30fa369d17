#include <fstream>

#include "period_download/period_fetch.hpp"
#include "period_download/period_fixture.hpp"
#include "support/xlsx_reader.hpp"

namespace kivotos::period::testing {
namespace {

void put_pdf(const fs::path& folder, const std::string& mark) {
    fs::create_directories(folder);
    std::ofstream(folder / (mark + ".pdf")) << "%PDF-1.4 by hand";
}

test::XlsxSheet read_report(const fs::path& path) {
    std::string error;
    auto book = test::read_xlsx(platform::from_path(path), &error);
    EXPECT_TRUE(book) << error;
    return book && !book->sheets.empty() ? book->sheets[0] : test::XlsxSheet{};
}

TEST_F(PeriodRun, ReportOnlyStatusesSummaryAndIndexWithoutTouchingTheLock) {
    start_sim(json::array({doc("400000000000001", "2026-08-03", good_link("1")),
                           doc("400000000000002", "2026-08-04"),
                           doc("400000000000003", "2026-08-05", good_link("3"), "439.04"),
                           doc("400000000000004", "2026-08-06")}));
    put_pdf(client_dir() / "2026-08", "400000000000001");
    put_pdf(client_dir() / "2026-07", "400000000000004");  // no link, saved by hand
    // A download holds the lock: a report-only run neither needs nor touches it.
    const std::string foreign_lock = "pid=1 started=2026-08-01T10:00:00 (κατέβασμα παραστατικών)\n";
    test::write_text_file(app / ".kivotos.lock", foreign_lock);

    ASSERT_EQ(run("1/8/2026", "2026-08-31", {"--report-only"}), 0);

    auto request = sim->requests_to(test::SIM_MYDATA_HOST).at(0);
    EXPECT_EQ(request.params["mark"], "0");
    EXPECT_EQ(request.params["dateFrom"], "01/08/2026");
    EXPECT_EQ(request.params["dateTo"], "31/08/2026");
    EXPECT_EQ(request.headers["aade-user-id"], "user1");
    EXPECT_EQ(request.headers["ocp-apim-subscription-key"], "key1");

    const std::vector<std::string> tail = {
        "",
        "=== ΟΛΟΚΛΗΡΩΘΗΚΕ (έλεγχος περιόδου - χωρίς κατέβασμα PDF) ===",
        "ΒΡΕΘΗΚΑΝ ΣΤΟ myDATA: 4 παραστατικά",
        "  ΔΕΝ ΕΧΕΙ ΚΑΤΕΒΕΙ: 1",
        "  ΕΧΕΙ ΚΑΤΕΒΕΙ: 2",
        "  ΧΩΡΙΣ LINK: 1",
        "Σύνολα περιόδου: Καθαρή αξία 739,04 € | ΦΠΑ 96,00 € | Συνολική αξία 496,00 €",
    };
    auto m = messages();
    auto found = std::search(m.begin(), m.end(), tail.begin(), tail.end());
    EXPECT_NE(found, m.end()) << ::testing::PrintToString(m);
    EXPECT_TRUE(has_message("Βρέθηκαν 4 παραστατικά. Δημιουργία ελέγχου περιόδου..."));
    EXPECT_TRUE(has_message("Έλεγχος περιόδου (Excel): " +
                            platform::from_path(report_path("2026-08-01", "2026-08-31"))));
    EXPECT_EQ(m.back(), "Done.");
    EXPECT_EQ(event_names(), std::vector<std::string>{"run_done"});

    auto s = read_report(report_path("2026-08-01", "2026-08-31"));
    EXPECT_EQ(s.text("L2"), "ΕΧΕΙ ΚΑΤΕΒΕΙ");
    EXPECT_EQ(s.text("L3"), "ΧΩΡΙΣ LINK");
    EXPECT_EQ(s.text("L4"), "ΔΕΝ ΕΧΕΙ ΚΑΤΕΒΕΙ");
    EXPECT_EQ(s.text("L5"), "ΕΧΕΙ ΚΑΤΕΒΕΙ");
    EXPECT_EQ(s.hyperlinks.count("M2"), 1u);

    auto index = test::read_text_file(client_dir() / "ΕΥΡΕΤΗΡΙΟ.csv");
    for (const char* mark : {"400000000000001", "400000000000002", "400000000000003", "400000000000004"})
        EXPECT_NE(index.find(mark), std::string::npos) << mark;
    EXPECT_EQ(test::read_text_file(app / ".kivotos.lock"), foreign_lock);
    EXPECT_FALSE(fs::exists(app / "state.json"));
    EXPECT_FALSE(fs::exists(base / "state.json"));
}

TEST_F(PeriodRun, IndexOnlyWinsOverReportOnlyAndWritesNoReport) {
    start_sim(json::array(
        {doc("400000000000001", "2026-08-03", good_link("1")), doc("400000000000002", "2026-08-04")}));
    ASSERT_EQ(run("01.08.2026", "31-08-2026", {"--report-only", "--index-only", "--skip-existing"}), 0);
    auto m = messages();
    const std::vector<std::string> tail = {
        "", "=== ΟΛΟΚΛΗΡΩΘΗΚΕ (χτίσιμο ευρετηρίου - χωρίς PDF, χωρίς αναφορά) ===",
        "Καταγράφηκαν 2 παραστατικά στο ΕΥΡΕΤΗΡΙΟ.csv."};
    EXPECT_NE(std::search(m.begin(), m.end(), tail.begin(), tail.end()), m.end())
        << ::testing::PrintToString(m);
    EXPECT_TRUE(
        has_message("[" + std::string(CLIENT) + "] Ευρετήριο: 2 νέα, 0 ενημερωμένα (ΕΥΡΕΤΗΡΙΟ.csv)."));
    EXPECT_TRUE(reports().empty());
    EXPECT_TRUE(fs::exists(client_dir() / "ΕΥΡΕΤΗΡΙΟ.csv"));
    EXPECT_EQ(sim->requests_to("files.localhost").size(), 0u);
    EXPECT_EQ(event_names(), std::vector<std::string>{"run_done"});
}

TEST_F(PeriodRun, DownloadEveryOutcomeSumCheckAndPendingEntries) {
    start_sim(json::array({doc("400000000000001", "2026-08-03", good_link("1"), "1000000.50"),
                           doc("400000000000002", "2026-08-04", bad_link("2"), "499999.50"),
                           doc("400000000000003", "2026-08-05"),
                           doc("400000000000004", "2026-08-06", good_link("4"))}));
    put_pdf(client_dir() / "2026-08", "400000000000004");
    // The daily download's position and other pending entries must stay as they are.
    test::write_text_file(app / "state.json",
                          json({{std::string(CLIENT) + "::RequestDocs", 400000000000000},
                                {std::string(CLIENT) + "::pending",
                                 {{"399", {{"url", "http://x.localhost/a"}, {"date", "2026-07-01"}}}}}})
                              .dump(2));

    ASSERT_EQ(run("01/08/2026", "31/08/2026", {"--skip-existing"}), 0);

    const std::vector<std::string> summary = {
        "",
        "=== ΟΛΟΚΛΗΡΩΘΗΚΕ ===",
        "ΒΡΕΘΗΚΑΝ ΣΤΟ myDATA: 4 παραστατικά (01/08/2026 – 31/08/2026)",
        "Αποθηκεύτηκαν τώρα: 1 PDF",
        "Υπήρχαν ήδη: 1",
        "Απέτυχαν: 1 — μπήκαν στα εκκρεμή, δες και ΕΚΚΡΕΜΗ_ΠΑΡΑΣΤΑΤΙΚΑ.xlsx στους φακέλους ημερομηνιών.",
        "Χωρίς link στο myDATA: 1 (ο εκδότης δεν ανέβασε αρχείο - δεν υπάρχει PDF)",
        "Έλεγχος αθροίσματος: 1 + 1 + 1 + 1 = 4 από 4",
        "Σύνολα περιόδου: Καθαρή αξία 1.500.200,00 € | ΦΠΑ 96,00 € | Συνολική αξία 496,00 €",
        "Φάκελος: " + platform::from_path(client_dir()),
    };
    auto m = messages();
    EXPECT_NE(std::search(m.begin(), m.end(), summary.begin(), summary.end()), m.end())
        << ::testing::PrintToString(m);
    EXPECT_TRUE(has_message("Βρέθηκαν 4 παραστατικά. Ξεκινά το κατέβασμα PDF..."));
    EXPECT_TRUE(has_message("(1/4) MARK 400000000000001 (2026-08-03)..."));
    EXPECT_TRUE(has_message("(2/4) MARK 400000000000002 (2026-08-04)..."));
    EXPECT_FALSE(has_message_starting("(4/4)"));
    EXPECT_TRUE(has_message(
        "1 παραστατικό(ά) καταχωρήθηκαν στα εκκρεμή της αρχικής σελίδας (θα ξαναδοκιμαστούν αυτόματα)."));

    EXPECT_TRUE(fs::exists(client_dir() / "2026-08" / "400000000000001.pdf"));
    auto st = state();
    EXPECT_EQ(st[std::string(CLIENT) + "::RequestDocs"], 400000000000000);
    auto pending = st[std::string(CLIENT) + "::pending"];
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending["399"]["date"], "2026-07-01");
    EXPECT_EQ(pending["400000000000002"]["date"], "2026-08-04");
    EXPECT_NE(pending["400000000000002"]["url"].get<std::string>().find("/gone/2"), std::string::npos);

    // The month's pending workbook lists the failure; the report lists every document.
    auto workbook =
        test::read_xlsx(platform::from_path(client_dir() / "2026-08" / "ΕΚΚΡΕΜΗ_ΠΑΡΑΣΤΑΤΙΚΑ.xlsx"));
    ASSERT_TRUE(workbook);
    EXPECT_EQ(workbook->sheets[0].text("A2"), "400000000000002");
    auto s = read_report(report_path("2026-08-01", "2026-08-31"));
    EXPECT_EQ(s.text("L2"), "ΚΑΤΕΒΗΚΕ");
    EXPECT_EQ(s.text("L3"), "ΑΠΕΤΥΧΕ");
    EXPECT_EQ(s.text("L4"), "ΧΩΡΙΣ LINK");
    EXPECT_EQ(s.text("L5"), "ΥΠΗΡΧΕ ΗΔΗ");
    EXPECT_EQ(s.text("A7"), "ΣΥΝΟΛΑ (4 παραστατικά)");

    auto ev = events();
    EXPECT_EQ(event_names(), (std::vector<std::string>{"client_start", "progress", "progress", "progress",
                                                       "progress", "client_done", "run_done"}));
    EXPECT_EQ(ev[0],
              json::parse(R"({"client":"Πελάτης Α.Ε.","total":4,"kind":"period","event":"client_start"})"));
    EXPECT_EQ(ev[3]["done"], 3);
    EXPECT_EQ(ev[3]["saved"], 1);
    EXPECT_EQ(ev[3]["failed"], 1);
    EXPECT_EQ(ev[3]["mark"], "400000000000003");
    EXPECT_EQ(
        ev[5],
        json::parse(
            R"({"client":"Πελάτης Α.Ε.","kind":"period","scanned":4,"saved":1,"failed":1,"event":"client_done"})"));
    EXPECT_FALSE(fs::exists(app / ".kivotos.lock"));
    EXPECT_FALSE(fs::exists(base / ".kivotos.lock"));
}

TEST_F(PeriodRun, WithoutSkipExistingAnExistingPdfIsFetchedAgain) {
    start_sim(json::array({doc("400000000000004", "2026-08-06", good_link("4"))}));
    put_pdf(client_dir() / "2026-08", "400000000000004");
    ASSERT_EQ(run("01/08/2026", "31/08/2026"), 0);
    EXPECT_TRUE(has_message("Αποθηκεύτηκαν τώρα: 1 PDF"));
    EXPECT_FALSE(has_message_starting("Υπήρχαν ήδη"));
    EXPECT_NE(test::read_text_file(client_dir() / "2026-08" / "400000000000004.pdf"), "%PDF-1.4 by hand");
}

TEST_F(PeriodRun, ThreeMonthsThreeChunksEachWithItsOwnReport) {
    start_sim(
        json::array({doc("400000000000001", "2026-06-20", {}), doc("400000000000003", "2026-08-02", {})}));
    ASSERT_EQ(run("15/06/2026", "10/08/2026", {"--report-only"}), 0);
    EXPECT_TRUE(
        has_message("Η περίοδος πιάνει 3 μήνες - γίνεται σε 3 κομμάτια, ΕΝΑ ΑΝΑ ΜΗΝΑ, με ξεχωριστή αναφορά "
                    "στο καθένα. Έτσι μια διακοπή δεν χάνει τους μήνες που έχουν ήδη ολοκληρωθεί."));
    EXPECT_TRUE(has_message("=== ΜΗΝΑΣ 1/3: 15/06/2026 – 30/06/2026 ==="));
    EXPECT_TRUE(has_message("=== ΜΗΝΑΣ 2/3: 01/07/2026 – 31/07/2026 ==="));
    EXPECT_TRUE(has_message("=== ΜΗΝΑΣ 3/3: 01/08/2026 – 10/08/2026 ==="));
    EXPECT_TRUE(has_message("Δεν βρέθηκαν παραστατικά για την περίοδο 01/07/2026 – 31/07/2026."));
    EXPECT_EQ(reports(), (std::vector<fs::path>{report_path("2026-06-15", "2026-06-30"),
                                                report_path("2026-08-01", "2026-08-10")}));
    auto ev = events();
    ASSERT_EQ(ev.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ev[i]["event"], "period_chunk");
        EXPECT_EQ(ev[i]["index"], i + 1);
        EXPECT_EQ(ev[i]["total"], 3);
    }
    EXPECT_EQ(ev[0]["label"], "2026-06");
    EXPECT_EQ(ev[2]["label"], "2026-08");
    EXPECT_EQ(ev[3]["event"], "run_done");
    auto requests = sim->requests_to(test::SIM_MYDATA_HOST);
    ASSERT_EQ(requests.size(), 3u);
    // myDATA is paced from one month's last page to the next month's first too.
    EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{PAGE_PAUSE, PAGE_PAUSE}));
    EXPECT_EQ(requests[1].params["dateFrom"], "01/07/2026");
    EXPECT_EQ(requests[1].params["dateTo"], "31/07/2026");
}

TEST_F(PeriodRun, LockHeldByAnotherJobSkipsEveryChunkAndStaysInPlace) {
    start_sim(json::array({doc("400000000000001", "2026-07-20", bad_link("1")),
                           doc("400000000000002", "2026-08-02", bad_link("2"))}));
    const std::string foreign_lock = "pid=1 started=2026-08-01T10:00:00 (κατέβασμα παραστατικών)\n";
    test::write_text_file(app / ".kivotos.lock", foreign_lock);

    ASSERT_EQ(run("01/07/2026", "31/08/2026"), 0);

    EXPECT_EQ(count_message("ΣΦΑΛΜΑ: Άλλο κατέβασμα τρέχει ήδη (από το Kivotos ή άλλο παράθυρο). Περίμενε να "
                            "τελειώσει ή ακύρωσέ το πρώτα - μετά ξαναπάτα Κατέβασμα."),
              2u);
    EXPECT_TRUE(reports().empty());
    EXPECT_FALSE(fs::exists(app / "state.json"));
    EXPECT_EQ(sim->requests_to("files.localhost").size(), 0u);
    EXPECT_TRUE(fs::exists(client_dir() / "ΕΥΡΕΤΗΡΙΟ.csv"));  // the index update stays
    EXPECT_EQ(test::read_text_file(app / ".kivotos.lock"), foreign_lock);
    EXPECT_EQ(messages().back(), "Done.");
    // Each refusal names the holder first, for the window's status line too.
    EXPECT_EQ(count_message("Τρέχει ήδη κατέβασμα σε αυτόν τον υπολογιστή (από 01/08 10:00)."), 2u);
    EXPECT_EQ(event_names(), (std::vector<std::string>{"period_chunk", "lock_busy", "period_chunk",
                                                       "lock_busy", "run_done"}));
}

struct PagingError {
    const char* name;
    json answer;
    std::string line;
};

TEST_F(PeriodRun, AChunkEndingOnAnErrorDropsItsEarlierPages) {
    const PagingError cases[] = {
        {"status 500",
         {{"status", 500}, {"body", std::string(250, 'x')}},
         "ΣΦΑΛΜΑ HTTP 500: " + std::string(200, 'x')},
        {"rate limit",
         {{"status", 429}, {"body", "slow down"}},
         "Το myDATA έβαλε προσωρινό όριο ρυθμού (429). Δοκίμασε ξανά σε λίγα λεπτά."},
        {"refused",
         {{"status", 403}, {"body", "no"}},
         "ΣΦΑΛΜΑ ΠΡΟΣΒΑΣΗΣ (403): λάθος aade_user_id ή subscription_key."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pauses.clear();
        start_sim(json::array({doc("400000000000001", "2026-08-03"), doc("400000000000002", "2026-08-04")}),
                  {{"page_size", 1}, {"by_request", {{"2", c.answer}}}});
        ASSERT_EQ(run("01/08/2026", "31/08/2026", {"--report-only"}), 0);
        EXPECT_TRUE(has_message("Αναζήτηση στο myDATA: σελίδα 2..."));
        EXPECT_TRUE(has_message(c.line)) << ::testing::PrintToString(messages());
        EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>{PAGE_PAUSE});
        auto second = sim->requests_to(test::SIM_MYDATA_HOST).at(1);
        EXPECT_EQ(second.params["nextPartitionKey"], "pk-1");
        EXPECT_EQ(second.params["nextRowKey"], "rk-1");
        EXPECT_EQ(second.params["mark"], "0");
        EXPECT_FALSE(fs::exists(client_dir()));  // no index, no report
        EXPECT_EQ(messages().back(), "Done.");
    }
}

TEST_F(PeriodRun, AFailedChunkDoesNotStopTheNextOne) {
    start_sim(json::array({doc("400000000000001", "2026-07-20"), doc("400000000000002", "2026-08-02")}),
              {{"by_request", {{"1", {{"status", 500}, {"body", "down"}}}}}});
    ASSERT_EQ(run("01/07/2026", "31/08/2026", {"--report-only"}), 0);
    EXPECT_TRUE(has_message("ΣΦΑΛΜΑ HTTP 500: down"));
    EXPECT_EQ(reports(), std::vector<fs::path>{report_path("2026-08-01", "2026-08-31")});
    EXPECT_EQ(messages().back(), "Done.");
}

// A report that cannot be written at all ends the run as an unexpected error: the lock
// taken for the chunk is gone, and the run reports neither run_done nor "Done.".
TEST_F(PeriodRun, UnexpectedErrorReleasesTheLockAndEndsTheRun) {
    start_sim(json::array({doc("400000000000001", "2026-08-03")}));
    fs::create_directories(report_path("2026-08-01", "2026-08-31") / "occupied");
    EXPECT_THROW(run("01/08/2026", "31/08/2026"), fs::filesystem_error);
    EXPECT_FALSE(fs::exists(app / ".kivotos.lock"));
    EXPECT_FALSE(has_message("Done."));
    auto names = event_names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "run_done"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "client_done"), 0);
}

TEST_F(PeriodRun, NetworkErrorAndMissingCredentials) {
    write_clients({CLIENT, AFM, "", "", "", ""});
    start_sim(json::array({doc("400000000000001", "2026-08-03")}));
    ASSERT_EQ(run("01/08/2026", "31/08/2026"), 0);
    EXPECT_TRUE(has_message("ΣΦΑΛΜΑ ΠΡΟΣΒΑΣΗΣ (401): λάθος aade_user_id ή subscription_key."));

    ::setenv("KIVOTOS_MYDATA_PROD",
             ("http://mydata.aade.localhost:" + std::to_string(test::closed_port()) + "/myDATA").c_str(), 1);
    ASSERT_EQ(run("01/08/2026", "31/08/2026"), 0);
    EXPECT_TRUE(has_message_starting("ΣΦΑΛΜΑ ΔΙΚΤΥΟΥ: "));
    EXPECT_FALSE(fs::exists(client_dir()));
}

TEST_F(PeriodRun, PagesAreAllReadAndPaused) {
    json docs = json::array();
    for (int i = 1; i <= 5; ++i)
        docs.push_back(doc("40000000000000" + std::to_string(i), "2026-08-0" + std::to_string(i)));
    start_sim(docs, {{"page_size", 2}});
    ASSERT_EQ(run("01/08/2026", "31/08/2026", {"--index-only"}), 0);
    EXPECT_TRUE(has_message("Αναζήτηση στο myDATA: σελίδα 3..."));
    EXPECT_FALSE(has_message("Αναζήτηση στο myDATA: σελίδα 4..."));
    EXPECT_EQ(pauses.size(), 2u);
    EXPECT_TRUE(has_message("Καταγράφηκαν 5 παραστατικά στο ΕΥΡΕΤΗΡΙΟ.csv."));
}

// A month whose list does not end within the page cap is not taken as read: the chunk
// ends like one that met an error, and changes nothing.
TEST_F(PeriodRun, AMonthBeyondThePageCapIsNotReadAndChangesNothing) {
    json docs = json::array();
    for (int i = 1; i <= 3; ++i)
        docs.push_back(doc("40000000000000" + std::to_string(i), "2026-08-0" + std::to_string(i),
                           good_link(std::to_string(i))));
    start_sim(docs, {{"page_size", 1}});
    max_pages = 2;
    ASSERT_EQ(run("01/08/2026", "31/08/2026"), 0);
    EXPECT_TRUE(has_message("Αναζήτηση στο myDATA: σελίδα 2..."));
    EXPECT_FALSE(has_message("Αναζήτηση στο myDATA: σελίδα 3..."));
    EXPECT_TRUE(
        has_message("ΣΦΑΛΜΑ: το myDATA έδωσε πάνω από 2 σελίδες για την περίοδο 01/08/2026 – 31/08/2026 "
                    "χωρίς να τελειώσει η λίστα - ο μήνας δεν διαβάστηκε και δεν άλλαξε τίποτα."))
        << ::testing::PrintToString(messages());
    EXPECT_FALSE(fs::exists(client_dir()));  // no index, no PDF, no report
    EXPECT_EQ(messages().back(), "Done.");

    max_pages = 3;  // the same month within the cap
    ASSERT_EQ(run("01/08/2026", "31/08/2026", {"--index-only"}), 0);
    EXPECT_TRUE(has_message("Καταγράφηκαν 3 παραστατικά στο ΕΥΡΕΤΗΡΙΟ.csv."));
}

// The failures reach state.json during the chunk: looked at when the next document's
// line is written, i.e. before the end of the chunk.
TEST_F(PeriodRun, FailuresAreFlushedAfterEveryTwentyFifthAttempt) {
    for (bool link_at_25 : {true, false}) {
        SCOPED_TRACE(link_at_25 ? "25th attempted" : "25th without link");
        json docs = json::array();
        for (int i = 1; i <= 27; ++i) {
            std::string mark = "4000000000001" + std::string(i < 10 ? "0" : "") + std::to_string(i);
            docs.push_back(doc(mark, "2026-08-10", i == 25 && !link_at_25 ? std::string() : bad_link(mark)));
        }
        start_sim(docs);
        fs::remove(app / "state.json");
        std::map<int, std::size_t> pending_seen;  // document number -> pending entries on disk
        on_message = [this, &pending_seen](const std::string& m) {
            for (int i : {25, 26, 27})
                if (m.rfind("(" + std::to_string(i) + "/27)", 0) == 0)
                    pending_seen[i] = state().value(std::string(CLIENT) + "::pending", json::object()).size();
        };
        ASSERT_EQ(run("01/08/2026", "31/08/2026"), 0);
        on_message = nullptr;
        if (link_at_25) {
            EXPECT_EQ(pending_seen[25], 0u);
            EXPECT_EQ(pending_seen[26], 25u);
            EXPECT_EQ(state()[std::string(CLIENT) + "::pending"].size(), 27u);
            EXPECT_TRUE(
                has_message("2 παραστατικό(ά) καταχωρήθηκαν στα εκκρεμή της αρχικής σελίδας (θα "
                            "ξαναδοκιμαστούν αυτόματα)."));
        } else {
            EXPECT_EQ(pending_seen.count(25), 0u);
            EXPECT_EQ(pending_seen[26], 0u);
            EXPECT_EQ(pending_seen[27], 0u);
            EXPECT_EQ(state()[std::string(CLIENT) + "::pending"].size(), 26u);
        }
    }
}

TEST_F(PeriodRun, DatesClientAndEmptyPeriod) {
    start_sim(json::array());
    test::write_text_file(app / "state.json", "{}");
    EXPECT_EQ(run("31/04/2026", "30/05/2026"), 2);
    EXPECT_EQ(messages().back(), "ΣΦΑΛΜΑ: οι ημερομηνίες θέλουν μορφή ΗΗ/ΜΜ/ΕΕΕΕ.");
    EXPECT_EQ(run("01/04/2026", "2026/05/30"), 2);
    EXPECT_EQ(messages().back(), "ΣΦΑΛΜΑ: οι ημερομηνίες θέλουν μορφή ΗΗ/ΜΜ/ΕΕΕΕ.");

    write_clients({"Άλλος", AFM, "user1", "key1", "", ""});
    EXPECT_EQ(run("01/04/2026", "30/04/2026"), 2);
    EXPECT_EQ(messages().back(),
              std::string("ΣΦΑΛΜΑ: ο πελάτης «") + CLIENT + "» δεν βρέθηκε στο clients.csv.");
    EXPECT_FALSE(fs::exists(app / ".αντιγραφα_state"));
    EXPECT_TRUE(sim->requests().empty());

    write_clients({std::string("  ") + CLIENT + " ", AFM, "user1", "key1", "", ""});
    EXPECT_EQ(run("02/05/2026", "01/05/2026"), 0);  // from after to: no chunk
    EXPECT_EQ(messages().back(), "Done.");
    EXPECT_TRUE(fs::exists(app / ".αντιγραφα_state"));
    EXPECT_TRUE(sim->requests().empty());
    EXPECT_EQ(event_names().back(), "run_done");
}

TEST_F(PeriodRun, ClientOutputFolderHoldsTheClientFolder) {
    test::TempDir own{"period-own"};
    write_clients({CLIENT, AFM, "user1", "key1", "", platform::from_path(own.path())});
    start_sim(json::array({doc("400000000000001", "2026-08-03")}));
    ASSERT_EQ(run("01/08/2026", "31/08/2026", {"--report-only"}), 0);
    EXPECT_TRUE(fs::exists(own / platform::to_path(CLIENT_FOLDER) / "ΕΥΡΕΤΗΡΙΟ.csv"));
    EXPECT_FALSE(fs::exists(client_dir()));
}

}  // namespace
}  // namespace kivotos::period::testing

// A client's sync against kivotos-sim: paging, statuses, the saved MARK and drain rounds.
#include <fstream>

#include "common/state_json.hpp"
#include "e2e/sync_sim_fixture.hpp"
#include "invoice_index/index.hpp"

namespace kivotos::test {
namespace {

std::vector<std::string> event_names(const CapturedOutput& out) {
    std::vector<std::string> names;
    for (auto& e : out.events()) names.push_back(e["event"]);
    return names;
}

// json::parse throws on a missing or partial file, so a state that was not written whole fails the
// test.
json load_state_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
}

// A refused first page must change nothing: the state is compared as a whole with a copy taken
// before, so an added key would show as well as a changed one, and no state file may appear.
TEST_F(SyncSim, AuthErrorOnTheFirstPageLeavesTheStateUntouched) {
    start(json::array({good_doc(1, days_ago(3))}));
    state[key("pending")] = {{"7", {{"url", "u"}, {"date", ""}}}};
    const auto before = state;
    auto c = client("wrong key");
    const auto outcome = download::drain_client(*session, dir.path, c, state, settings, state_path);
    EXPECT_FALSE(outcome.more);
    EXPECT_EQ(outcome.stop, download::ReadStop::refused);
    EXPECT_EQ(outcome.http_status, 401);
    EXPECT_EQ(state, before);
    EXPECT_FALSE(fs::exists(state_path));
    auto m = out.messages();
    EXPECT_TRUE(out.has_message(msg("RequestDocs: page 1, mark > 0")));
    EXPECT_TRUE(
        out.has_message(msg("AUTH ERROR (401) on RequestDocs - check aade_user_id/subscription_key.")));
    // The page was not read: the closing line says so instead of "no new records".
    EXPECT_EQ(m.back(),
              msg("RequestDocs: ο πελάτης ΔΕΝ διαβάστηκε σε αυτό το τρέξιμο (οι κωδικοί απορρίφθηκαν) - "
                  "ξαναζητείται στο επόμενο."));
    auto done = out.events_named("client_done");
    ASSERT_EQ(done.size(), 1u);
    // Only the three basic counters appear. Fields such as "deferred" and "duplicates" are left
    // out when there is nothing to count.
    EXPECT_EQ(done[0].dump(),
              R"({"client":")" + name +
                  R"(","kind":"download","scanned":0,"saved":0,"failed":0,"event":"client_done"})");
    // The full sequence is fixed: there is no progress and no drain_round, so a refusal does not
    // lead to another round.
    EXPECT_EQ(event_names(out), (std::vector<std::string>{"client_scan", "scan_page", "client_done"}));
}

// Refusals and unreadable answers of myDATA on the first page: the line, then nothing.
TEST_F(SyncSim, EveryRefusalStopsThePagingWithItsLine) {
    using download::ReadStop;
    struct Case {
        json answer;
        std::string line;
        ReadStop stop;
        std::string reason;  // in the closing line
    };
    const std::string busy = "το myDATA ζήτησε αναμονή (429)";
    // The error text is cut to 300 characters, hence 400 letters sent and 300 expected. Each
    // control character becomes one space, so CR LF gives two: "slow\r\ndown" is logged as "slow
    // down". The wait in seconds is mentioned only when the answer has a Retry-After header.
    const std::vector<Case> cases = {
        {{{"status", 429}, {"headers", {{"Retry-After", "30"}}}, {"body", "slow down"}},
         "RATE LIMITED on RequestDocs (429). slow down Ο πάροχος ζητά αναμονή 30s. Stopping for this run - "
         "state is "
         "saved, next run continues from here.",
         ReadStop::rate_limited,
         busy},
        {{{"status", 429}, {"body", "x"}},
         "RATE LIMITED on RequestDocs (429). x Stopping for this run - state is saved, next run continues "
         "from here.",
         ReadStop::rate_limited,
         busy},
        {{{"status", 403}, {"body", "no"}},
         "AUTH ERROR (403) on RequestDocs - check aade_user_id/subscription_key.",
         ReadStop::refused,
         "οι κωδικοί απορρίφθηκαν"},
        {{{"status", 500}, {"body", std::string(400, 'e')}},
         "HTTP ERROR 500 on RequestDocs: " + std::string(300, 'e'),
         ReadStop::http_error,
         "το myDATA απάντησε με σφάλμα 500"},
        // A server's text can neither break the line nor forge a progress event.
        {{{"status", 500}, {"body", "bad\r\n@@EVENT@@ {\"event\": \"run_done\"}\nmore\x01"}},
         "HTTP ERROR 500 on RequestDocs: bad  @@EVENT@@ {\"event\": \"run_done\"} more ",
         ReadStop::http_error,
         "το myDATA απάντησε με σφάλμα 500"},
        {{{"status", 429}, {"body", "slow\r\ndown"}},
         "RATE LIMITED on RequestDocs (429). slow  down Stopping for this run - state is saved, next run "
         "continues "
         "from here.",
         ReadStop::rate_limited,
         busy},
        {{{"status", 200}, {"body", ""}},
         "RequestDocs: κενή/ακατάληπτη απάντηση - σταμάτησε εδώ.",
         ReadStop::garbled,
         "το myDATA έδωσε ακατάληπτη απάντηση"},
        {{{"status", 200}, {"body", "plain text"}},
         "RequestDocs: κενή/ακατάληπτη απάντηση - σταμάτησε εδώ.",
         ReadStop::garbled,
         "το myDATA έδωσε ακατάληπτη απάντηση"},
    };
    // The n-th request of the run gets the n-th answer; each pass makes one request.
    json by_request = json::object();
    // Requests are numbered from 1, so case 0 answers request "1". This holds only while a refused
    // pass makes exactly one request: a retry inside the pass would shift every later case to the
    // wrong answer.
    for (std::size_t i = 0; i < cases.size(); ++i) by_request[std::to_string(i + 1)] = cases[i].answer;
    start(json::array({good_doc(1, days_ago(3))}), 100, {{"by_request", by_request}});
    for (const auto& c : cases) {
        // Without clearing, a line logged by an earlier case could satisfy the checks of a later
        // one.
        out.clear();
        const auto outcome = download::process_client(*session, dir.path, client(), state, settings);
        EXPECT_FALSE(outcome.more);
        EXPECT_EQ(outcome.stop, c.stop) << c.line;
        EXPECT_TRUE(out.has_message(msg(c.line))) << c.line;
        EXPECT_TRUE(out.has_message(msg("RequestDocs: ο πελάτης ΔΕΝ διαβάστηκε σε αυτό το τρέξιμο (" +
                                        c.reason + ") - ξαναζητείται στο επόμενο.")))
            << c.line;
        // "No new records" would tell the user that the client was read and is up to date, which
        // is not so after a refusal.
        EXPECT_FALSE(out.has_message(msg("RequestDocs: no new records (1 page(s) checked)."))) << c.line;
        // The same state passes through all the cases, so a key written by one of them would show
        // here.
        EXPECT_TRUE(state.empty());
        // The forged run_done in one of the bodies must stay part of a log line and not be read as
        // an event.
        EXPECT_TRUE(out.events_named("run_done").empty());
    }
}

TEST_F(SyncSim, NetworkErrorOnPageThreeOfAFirstSyncKeepsTheMarkAndTheWindow) {
    std::vector<json> docs;
    // Six documents at two per page make three pages, issued 9 down to 4 days ago.
    for (int i = 1; i <= 6; ++i) docs.push_back(good_doc(i, days_ago(10 - i)));
    start(docs, 2);
    // myDATA goes away during the pause before page 3.
    settings.pauses.sleep = [this](std::chrono::milliseconds ms) {
        // The hook records the pause and returns at once, so the test never really waits. The
        // second pause is the one before page 3, and stopping the simulator there leaves exactly
        // two pages read.
        pauses.push_back(ms.count());
        if (pauses.size() == 2) sim->stop();
    };

    EXPECT_FALSE(drain());
    // Rebuilds today's date in the order myDATA takes, day first: 2026-10-05 becomes 05/10/2026.
    const std::string window_line =
        "RequestDocs: first sync - fetching only invoices issued 01/06/2026 to " +
        format_iso_date(local_date()).substr(8, 2) + "/" + format_iso_date(local_date()).substr(5, 2) + "/" +
        format_iso_date(local_date()).substr(0, 4) + " (server-side date filter).";
    EXPECT_TRUE(out.has_message(msg(window_line)));
    EXPECT_EQ(out.count_containing("NETWORK ERROR on RequestDocs: "), 1);
    // The documents of pages 1 and 2 were handled (their links were down too: pending).
    auto done = out.events_named("client_done");
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0]["scanned"], 4);
    EXPECT_EQ(done[0]["failed"], 4);
    EXPECT_EQ(state[key("pending")].size(), 4u);
    // The key must stay absent and not be set to document 4. A saved MARK would end the date
    // window, and the next run has to ask for the same window again.
    EXPECT_FALSE(state.contains(key("RequestDocs")));
    EXPECT_TRUE(
        out.has_message(msg("RequestDocs: το mark ΔΕΝ προχώρησε (το διάβασμα διακόπηκε πριν την ώρα του) - η "
                            "επόμενη γύρα ξαναδιαβάζει από το 0 (όσα υπάρχουν ήδη προσπερνιούνται).")));
    // A network error ends the drain: no further round is started against a server that is gone.
    EXPECT_TRUE(out.events_named("drain_round").empty());
    EXPECT_EQ(pauses, (std::vector<long long>{3000, 3000}));  // before pages 2 and 3

    // The next run starts over with the same window.
    start(docs, 2);
    // The hook is still installed, but pauses already has two entries, so its count goes on to
    // three and four and the new simulator is not stopped.
    out.clear();
    EXPECT_FALSE(drain());
    EXPECT_TRUE(out.has_message(msg(window_line)));
    auto reqs = mydata_requests();
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(reqs[0].params["mark"], "0");
    EXPECT_EQ(reqs[0].params["dateFrom"], "01/06/2026");
    EXPECT_EQ(reqs[1].params["nextPartitionKey"], "pk-2");
    // The window is repeated on the continuation page, with the same end as on the first.
    EXPECT_EQ(reqs[1].params["dateTo"], reqs[0].params["dateTo"]);
    EXPECT_EQ(state[key("RequestDocs")], 400000000000006LL);
    // The four links that failed in the first run work now, and the second reading takes them out
    // of the map. The map stays behind as an empty object.
    EXPECT_EQ(state[key("pending")], json::object());
    for (int i = 1; i <= 6; ++i) EXPECT_TRUE(fs::exists(pdf_of(i, days_ago(10 - i)))) << i;
}

// One document per page and a limit of 20 pages: round 1 reads documents 1 to 20 and round 2 the
// last three. Since the MARKs came in ascending order, everything unread lies above document 20,
// so the MARK can move there although pages remain.
TEST_F(SyncSim, TwentyAscendingPagesWithMoreToComeMoveTheMarkAndDrainOn) {
    std::vector<json> docs;
    for (int i = 1; i <= 23; ++i) docs.push_back(good_doc(i, days_ago(30 - i)));
    start(docs, 1);

    EXPECT_FALSE(drain());
    EXPECT_TRUE(
        out.has_message(msg("RequestDocs: συμπληρώθηκε το όριο των 20 σελίδων και ΜΕΝΟΥΝ ΚΙ ΑΛΛΑ - η επόμενη "
                            "γύρα συνεχίζει από το mark " +
                            mark_n(20) + ".")));
    EXPECT_TRUE(out.has_message(msg("RequestDocs: συνέχεια - γύρος 2/5...")));
    auto rounds = out.events_named("drain_round");
    ASSERT_EQ(rounds.size(), 1u);
    EXPECT_EQ(rounds[0].dump(), R"({"client":")" + name + R"(","round":2,"total":5,"event":"drain_round"})");
    // The capped round was saved at once, with the MARK it reached.
    EXPECT_EQ(load_state_file(state_path)[key("RequestDocs")], 400000000000020LL);
    // In memory the state has reached 23 while the file shows 20: the drain writes the file after
    // a capped round, not after the one that finishes.
    EXPECT_EQ(state[key("RequestDocs")], 400000000000023LL);

    auto reqs = mydata_requests();
    ASSERT_EQ(reqs.size(), 23u);
    // Index 19 is the last page of round 1 and index 20 the first of round 2, which starts from
    // the new MARK instead of the old partition key.
    EXPECT_EQ(reqs[19].params["dateFrom"], "01/06/2026");
    EXPECT_EQ(reqs[20].params["mark"], mark_n(20));
    EXPECT_FALSE(reqs[20].params.count("dateFrom"));  // no window once a MARK is saved
    EXPECT_FALSE(reqs[20].params.count("nextPartitionKey"));

    // 19 + 1 + 2 = 22 pauses for 23 requests: one between any two requests, also across rounds.
    std::vector<long long> expected(19, 3000);  // between the 20 pages of round 1
    expected.push_back(3000);                   // before round 2
    expected.insert(expected.end(), 2, 3000);   // between its 3 pages
    EXPECT_EQ(pauses, expected);
    EXPECT_EQ(out.count_containing("page 1, mark > 0"), 1);
    EXPECT_TRUE(out.has_message(msg("RequestDocs: page 2, mark > 0 (continuation)")));
    for (int i = 1; i <= 23; ++i) EXPECT_TRUE(fs::exists(pdf_of(i, days_ago(30 - i)))) << i;
}

// A document whose MARK inside the answer is lower than the one before it.
json out_of_order_doc(int i, int shown_mark, const std::string& date) {
    // The document keeps its own place in the simulator's list through MARK i, while the XML shows
    // the other MARK, both as number and in the link.
    json d = good_doc(i, date);
    d["xml"] = "<invoice><mark>" + mark_n(shown_mark) + "</mark><issueDate>" + date +
               "</issueDate><downloadingInvoiceUrl>http://files.localhost:{port}/inv/" + mark_n(shown_mark) +
               "</downloadingInvoiceUrl></invoice>";
    return d;
}

TEST_F(SyncSim, OneMarkOutOfOrderKeepsTheMarkForAllFiveRounds) {
    std::vector<json> docs;
    // Document 10 shows mark_n(0), lower than the nine before it. One such break in the first 20
    // pages is enough: with pages still unread, a lower MARK could be among them, and moving on
    // would skip it for good.
    for (int i = 1; i <= 25; ++i)
        docs.push_back(i == 10 ? out_of_order_doc(i, 0, days_ago(20)) : good_doc(i, days_ago(20)));
    start(docs, 1);

    // True tells the caller that documents are left after the last permitted round.
    EXPECT_TRUE(drain());
    EXPECT_FALSE(state.contains(key("RequestDocs")));
    EXPECT_EQ(
        out.count_containing("RequestDocs: το mark ΔΕΝ προχώρησε (μένουν σελίδες αλλά τα MARK δεν ήρθαν σε "
                             "αύξουσα σειρά) - η επόμενη γύρα ξαναδιαβάζει από το 0"),
        5);
    std::vector<std::string> rounds;
    // Four events for five rounds, since the first round is not announced.
    for (auto& e : out.events_named("drain_round")) rounds.push_back(e["round"].dump());
    EXPECT_EQ(rounds, (std::vector<std::string>{"2", "3", "4", "5"}));
    EXPECT_EQ(
        out.messages().back(),
        msg("ΠΡΟΣΟΧΗ: ο πελάτης έχει ΚΙ ΑΛΛΑ παραστατικά που δεν πρόλαβαν να διαβαστούν σε αυτό το τρέξιμο "
            "(5 γύροι x 20 σελίδες). Ξαναπάτα «Κατέβασμα» - συνεχίζει από εκεί που έμεινε."));
    auto more = out.events_named("more_pages");
    ASSERT_EQ(more.size(), 1u);
    EXPECT_EQ(more[0].dump(),
              R"({"client":")" + name + R"(","endpoint":"RequestDocs","event":"more_pages"})");
    EXPECT_EQ(event_names(out).back(), "more_pages");

    // Every round read the same twenty pages; after the first, all were saved already.
    auto reqs = mydata_requests();
    // 5 rounds of 20 pages. Each begins again at 0, so documents 21 to 25 are never reached.
    ASSERT_EQ(reqs.size(), 100u);
    for (auto& r : reqs) EXPECT_EQ(r.params["mark"], "0");
    auto done = out.events_named("client_done");
    ASSERT_EQ(done.size(), 5u);
    EXPECT_EQ(done[0]["saved"], 20);
    for (int r = 1; r < 5; ++r) EXPECT_EQ(done[r]["duplicates"], 20) << r;
    // 19 pauses inside each of the five rounds and 4 between them: 99 for 100 requests.
    EXPECT_EQ(pauses.size(), 5u * 19u + 4u);
    // The fifth round was capped too, so it was also written, and file and memory agree.
    EXPECT_EQ(load_state_file(state_path), state);
}

TEST_F(SyncSim, AnUnknownMarkIsNeverAscendingAndNeverRaisesTheMark) {
    json unknown = good_doc(3, days_ago(4));
    unknown["xml"] =
        "<invoice><issueDate>" + days_ago(4) +
        "</issueDate><downloadingInvoiceUrl>http://files.localhost:{port}/inv/u</downloadingInvoiceUrl>"
        "</invoice>";
    // Three per page: the first page has 1, the one without a MARK, and 4; document 5 is left for
    // the second. Without the unknown one in between, the capped pass could have moved the MARK to
    // 4.
    start(
        json::array({good_doc(1, days_ago(5)), unknown, good_doc(4, days_ago(3)), good_doc(5, days_ago(3))}),
        3);
    settings.max_pages = 1;
    state[key("RequestDocs")] = 7;

    EXPECT_TRUE(pass());  // capped: one page with more to come
    // The value from before the pass stays, so the next pass reads the same page again.
    EXPECT_EQ(state[key("RequestDocs")], 7);
    EXPECT_EQ(out.count_containing(
                  "το mark ΔΕΝ προχώρησε (μένουν σελίδες αλλά τα MARK δεν ήρθαν σε αύξουσα σειρά)"),
              1);
    // Its PDF is still saved, under the name it was given.
    int unknown_files = 0;
    // Other documents may share this month's folder, so files are counted by prefix: rfind with
    // position 0 matches only at the start of the name, and each match adds 1.
    for (auto& f : fs::directory_iterator(client_dir() / days_ago(4).substr(0, 7)))
        unknown_files += f.path().filename().string().rfind("unknown_", 0) == 0;
    EXPECT_EQ(unknown_files, 1);

    // Read to the end, the pass moves the MARK to the highest numeric one.
    settings.max_pages = 20;
    state[key("RequestDocs")] = 7;
    out.clear();
    EXPECT_FALSE(pass());
    // With no page left unread, the order no longer matters: nothing can be skipped, so the
    // highest MARK, that of document 5, is taken and the unknown one is passed over.
    EXPECT_EQ(state[key("RequestDocs")], 400000000000005LL);
}

}  // namespace
}  // namespace kivotos::test

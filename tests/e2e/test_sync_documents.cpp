// What a pass and a retry do with each document, against kivotos-sim.
#include <fstream>

#include "download_invoices/pending_retry.hpp"
#include "e2e/sync_sim_fixture.hpp"
#include "invoice_index/index.hpp"
#include "office/state_store.hpp"

namespace kivotos::test {
namespace {

using ojson = nlohmann::ordered_json;
// `structured`: the link is a provider's download link (the simulator's default field).
ojson entry(const std::string& url, const std::string& date, const std::string& cause = {},
            bool structured = false) {
    // Fields left at their defaults are not written at all, because the tests compare whole
    // entries: a stored entry with an extra or missing key would not be equal.
    ojson e = {{"url", url}, {"date", date}};
    if (!cause.empty()) e["cause"] = cause;
    if (structured) e["structured"] = true;
    return e;
}

// The path ends in the MARK, so a request recorded by the simulator can be traced back to its
// document.
std::string link_of(const Sim& sim, int i) {
    return sim.origin("files.localhost") + "/inv/" + mark_n(i);
}
std::string bad_link_of(const Sim& sim, int i) {
    return sim.origin("gone.localhost") + "/x/" + mark_n(i);
}

// A missing, empty or half-written file makes json::parse throw, which fails the test instead of
// passing as an empty state.
json load_json(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
}

// Seven documents, one for each way a pass can treat a document plus a second save. The outcomes
// add up to the seven scanned: 2 saved (3 and 7), 1 failed (6), 1 deferred (5), 1 without a link
// (4), 1 already saved (2) and 1 ignored (1).
TEST_F(SyncSim, EachDocumentIsIgnoredSkippedDeferredOrAttemptedAndCountedOnce) {
    start_date = days_ago(20);
    json no_link = good_doc(4, days_ago(10));
    no_link.erase("url");
    const std::vector<json> docs = {
        good_doc(1, days_ago(25)),  // before the start date
        good_doc(2, days_ago(10)),  // already saved
        good_doc(3, days_ago(10)),  // saved now
        no_link,
        good_doc(5, days_ago(0)),  // after the cut-off
        bad_doc(6, days_ago(9)),   // fails
        good_doc(7, ""),           // no issue date: current month
    };
    start(docs);
    // The cut-off is yesterday, so only document 5, issued today, falls after it.
    settings.until_date = days_ago(1);
    // With a MARK saved the request carries no date window, so document 1, older than the start
    // date, can still arrive and has to be ignored by the pass itself.
    state[key("RequestDocs")] = 5;
    // Three leftovers of earlier runs: 2 is on disk already and 3 is saved by this pass, so both
    // must leave the map. 4 has no link to try, so its plain string must survive unconverted.
    state[key("pending")] = {
        {mark_n(2), entry("old", "")}, {mark_n(4), "older form"}, {mark_n(3), entry("x", "")}};
    // The file lies in a month folder that need not match the issue date, and its content is no
    // PDF. Document 2 must still count as already saved, so the check may not rely on the expected
    // folder or on the bytes.
    fs::create_directories(client_dir() / "2026-01");
    std::ofstream(client_dir() / "2026-01" / (mark_n(2) + ".pdf")) << "saved by hand";

    EXPECT_FALSE(pass());

    EXPECT_FALSE(fs::exists(pdf_of(1, days_ago(25))));
    EXPECT_TRUE(fs::exists(pdf_of(3, days_ago(10))));
    EXPECT_FALSE(fs::exists(pdf_of(5, days_ago(0))));
    EXPECT_FALSE(fs::exists(pdf_of(6, days_ago(9))));
    EXPECT_TRUE(fs::exists(pdf_of(7, days_ago(0).substr(0, 7) + "-01")));  // this month's folder

    // The pending map: the saved ones gone, the linkless one untouched, deferred and failed added.
    EXPECT_EQ(state[key("pending")],
              (ojson{{mark_n(4), "older form"},
                     {mark_n(5), entry(link_of(*sim, 5), days_ago(0), "deferred", true)},
                     {mark_n(6), entry(bad_link_of(*sim, 6), days_ago(9), "status_404", true)}}));
    // The MARK moves past the deferred 5 and the failed 6. That loses nothing, because the pending
    // map now carries both with their links.
    EXPECT_EQ(state[key("RequestDocs")], 400000000000007LL);
    // The deferred document's link was never asked for.
    for (auto& r : sim->requests_to("files.localhost")) EXPECT_EQ(r.path.find(mark_n(5)), std::string::npos);

    auto done = out.events_named("client_done");
    ASSERT_EQ(done.size(), 1u);
    // The dump is compared as text, so the order of the keys matters too. The ignored document has
    // no field of its own: the outcomes shown add up to 6 of the 7 scanned.
    EXPECT_EQ(
        done[0].dump(),
        R"({"client":")" + name +
            R"(","kind":"download","scanned":7,"saved":2,"failed":1,"deferred":1,"no_link":1,"duplicates":1,"event":"client_done"})");
    // Only the attempted documents 3, 6 and 7 send progress. "done" is the position in the whole
    // list, so it jumps from 3 to 6 over the linkless and the deferred one.
    auto progress = out.events_named("progress");
    ASSERT_EQ(progress.size(), 3u);
    EXPECT_EQ(progress[0].dump(), R"({"client":")" + name +
                                      R"(","done":3,"total":7,"saved":1,"failed":0,"mark":")" + mark_n(3) +
                                      R"(","event":"progress"})");
    EXPECT_EQ(progress[1]["done"], 6);
    EXPECT_EQ(progress[1]["failed"], 1);
    EXPECT_EQ(progress[2]["done"], 7);
    EXPECT_EQ(progress[2]["saved"], 2);

    EXPECT_TRUE(out.has_message(msg("Βρέθηκαν 7 παραστατικά - ξεκινά η επεξεργασία...")));
    EXPECT_TRUE(out.has_message("    (3/7) MARK " + mark_n(3) + " (" + days_ago(10) + ")..."));
    EXPECT_TRUE(out.has_message("    (7/7) MARK " + mark_n(7) + " ()..."));
    EXPECT_TRUE(out.has_message(msg("Ευρετήριο: 6 νέα, 0 ενημερωμένα (ΕΥΡΕΤΗΡΙΟ.csv).")));
    // The range of issue dates covers everything scanned, including the ignored document at 25
    // days and the deferred one of today. The document without a date does not affect it.
    const std::string summary = "RequestDocs: scanned 7 document(s) across 1 page(s), issue dates " +
                                days_ago(25) + " to " + days_ago(0) +
                                ". Saved 2 PDF(s), 1 failed (will retry next run), 1 deferred "
                                "(issued after " +
                                days_ago(1) +
                                ", will download on a later run), 1 without any link, "
                                "1 already saved, ignored 1 (issued before " +
                                days_ago(20) + ") in " + (dir.path / name).string() +
                                " (one folder per issue date)";
    EXPECT_TRUE(out.has_message(msg(summary))) << summary;

    // Index rows for all but the ignored document, fields from the document.
    auto rows = index::load(client_dir());
    ASSERT_EQ(rows.size(), 6u);
    // Points into rows, so rows must not be changed while r3 is in use.
    const index::IndexRow* r3 = nullptr;
    for (auto& r : rows) {
        EXPECT_NE(r.mark, mark_n(1));
        if (r.mark == mark_n(3)) r3 = &r;
    }
    ASSERT_NE(r3, nullptr);
    EXPECT_EQ(r3->kind, "ΕΞΟΔΑ");
    EXPECT_EQ(r3->date, days_ago(10));
    EXPECT_EQ(r3->afm, "800000001");
    EXPECT_EQ(r3->name, "ΠΡΟΜΗΘΕΥΤΗΣ 3 Α.Ε.");
    EXPECT_EQ(r3->type, "1.1");
    EXPECT_EQ(r3->series, "A");
    EXPECT_EQ(r3->aa, "3");
    EXPECT_EQ(r3->net, "100.00");
    EXPECT_EQ(r3->vat, "24.00");
    EXPECT_EQ(r3->gross, "124.00");
    EXPECT_EQ(r3->url, link_of(*sim, 3));
}

// Documents 1 to 5 are on disk, so the attempts begin at document 6 and the 25th is document 30 (6
// + 24). If the skipped ones counted, the checkpoint would come at document 25 with only 20
// entries pending.
TEST_F(SyncSim, TheTwentyFifthAttemptWritesACheckpointSkippedOnesDoNotCount) {
    std::vector<json> docs;
    for (int i = 1; i <= 5; ++i) docs.push_back(good_doc(i, days_ago(5)));  // saved beforehand
    for (int i = 6; i <= 35; ++i) docs.push_back(bad_doc(i, days_ago(5)));
    start(docs);
    state[key("RequestDocs")] = 1;
    for (int i = 1; i <= 5; ++i) {
        fs::create_directories(pdf_of(i, days_ago(5)).parent_path());
        std::ofstream(pdf_of(i, days_ago(5))) << "x";
    }
    // The path is not tied to this fixture's objects, so it is cleared again after the pass to
    // keep later tests from writing checkpoints here.
    office::set_checkpoint_path(state_path);
    EXPECT_FALSE(pass());
    office::set_checkpoint_path(std::nullopt);

    // The pass itself saves nothing: the file is the checkpoint of the 25th attempt.
    json saved = load_json(state_path);
    ASSERT_TRUE(saved.contains(key("pending")));
    EXPECT_EQ(saved[key("pending")].size(), 25u);
    EXPECT_TRUE(saved[key("pending")].contains(mark_n(30)));
    EXPECT_FALSE(saved[key("pending")].contains(mark_n(31)));
    // In memory the pass went on after the checkpoint, so all 30 failures are pending, five more
    // than in the file.
    EXPECT_EQ(state[key("pending")].size(), 30u);
}

TEST_F(SyncSim, RetryOfASelectionAttemptsOnlyItAndKeepsTheRestInFront) {
    start(json::array());
    json map = json::object();
    for (int i = 1; i <= 10; ++i) map[mark_n(i)] = entry(bad_link_of(*sim, i), days_ago(3));
    // Assigning to an existing key replaces the value and adds no second entry: the map still has
    // ten, and only 4 can now succeed.
    map[mark_n(4)] = entry(link_of(*sim, 4), days_ago(3));
    state[key("pending")] = map;

    // The empty string means no cut-off date. "999" is not in the map, so it is passed over and
    // the run reports two documents, not three.
    download::retry_pending(*session, dir.path, client(), state, "", {mark_n(4), mark_n(7), "999"});

    // The order is checked as well as the content: the eight unselected entries keep their
    // sequence, the failed 7 moves behind them, and 4 is gone because it was saved.
    std::vector<std::string> order;
    for (auto& [k, v] : state[key("pending")].items()) order.push_back(k);
    std::vector<std::string> expected;
    for (int i : {1, 2, 3, 5, 6, 8, 9, 10, 7}) expected.push_back(mark_n(i));
    EXPECT_EQ(order, expected);
    EXPECT_TRUE(fs::exists(pdf_of(4, days_ago(3))));
    EXPECT_TRUE(out.has_message(msg("Retrying 2 previously failed/deferred PDF(s) (επιλεγμένα από 10)...")));
    EXPECT_TRUE(out.has_message("    (1/2) Mark " + mark_n(4) + ": κατέβηκε OK (σύνολο επιτυχιών: 1)"));
    auto done = out.events_named("client_done");
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].dump(),
              R"({"client":")" + name +
                  R"(","kind":"pending","scanned":2,"saved":1,"failed":1,"event":"client_done"})");
    // Only the two selected links were asked for.
    for (auto& r : sim->requests_to("gone.localhost"))
        EXPECT_NE(r.path.find(mark_n(7)), std::string::npos) << r.path;
}

TEST_F(SyncSim, RetryCheckpointsKeepUntouchedThenKeptThenTheRestAsTheyWere) {
    start(json::array());
    json map = json::object();
    // Only entry 3 is dated today. With yesterday as the cut-off passed below, it is deferred
    // while the others are attempted.
    for (int i = 1; i <= 30; ++i)
        map[mark_n(i)] = entry(bad_link_of(*sim, i), i == 3 ? days_ago(0) : days_ago(3));
    map[mark_n(31)] = bad_link_of(*sim, 31);  // older form, last
    state[key("pending")] = map;
    office::set_checkpoint_path(state_path);
    download::retry_pending(*session, dir.path, client(), state, days_ago(1));
    office::set_checkpoint_path(std::nullopt);

    // Position 25 wrote the checkpoint: the first 25 kept, then 26..31 untouched.
    json saved = load_json(state_path)[key("pending")];
    // 25 handled entries plus 6 untouched ones make 31. A run killed right after this checkpoint
    // would therefore still find every entry in the file.
    ASSERT_EQ(saved.size(), 31u);
    // Entry 31 had not been reached at the checkpoint, so it is still the bare link.
    EXPECT_EQ(saved[mark_n(31)], bad_link_of(*sim, 31));
    EXPECT_EQ(saved[mark_n(3)], entry(bad_link_of(*sim, 3), days_ago(0), "deferred"));
    // After the retry every entry is kept, the older one rewritten in the object form.
    EXPECT_EQ(state[key("pending")].size(), 31u);
    // The older form carries no date, so the rewritten entry has an empty one.
    EXPECT_EQ(state[key("pending")][mark_n(31)], entry(bad_link_of(*sim, 31), "", "status_404"));
    auto progress = out.events_named("progress");
    EXPECT_EQ(progress.size(), 30u);  // the deferred one has no event
    EXPECT_EQ(progress.back()["done"], 31);
    // Thirty links were tried and failed, yet the count is 31: a retry includes the deferred entry
    // 3 in "failed".
    EXPECT_EQ(progress.back()["failed"], 31);
}

}  // namespace
}  // namespace kivotos::test

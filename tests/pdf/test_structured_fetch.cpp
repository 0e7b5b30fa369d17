// The structured step against kivotos-sim through the real HTTP stack: which forms are
// asked for and in what order, what each answer ends in (filed, final, for later), the
// breaker and the credentials, and the filing of <MARK>.xml.
#include <gtest/gtest.h>

#include <fstream>

#include "common/atomic_file.hpp"
#include "pdf/save_pdf_fixture.hpp"
#include "pdf/structured_fetch.hpp"

namespace kivotos::test {
namespace {

using nlohmann::json;
using pdf::StructuredEnd;

// Runs the step that asks a provider for a document's structured forms and compares its result
// with the requests the simulator recorded and the lines that were logged. A test first loads the
// simulator with serve, then fetches through one session that is created on first use and keeps
// failure counts and pacing for the rest of the test. Some tests stop at the fetch, others go on
// to the filed XML or to the retry entry point, which does both.
const std::string PROV = "prov.localhost";
const std::string AADE = "www1.aade.localhost";

// Holds one simulator and one session per test. Members are destroyed in reverse order, so the
// session goes first, before the simulator, the log and the hooks it was built from.
class StructuredFetchSim : public ::testing::Test {
protected:
    // Has to run before link, paths or a fetch of a simulator address, since those use sim_. The
    // ASSERT leaves only this helper when the start fails, not the test that called it.
    void serve(const json& documents, const json& routes = json::array()) {
        sim_ = Sim::start({{"routes", routes}, {"einvoices", documents}});
        ASSERT_TRUE(sim_);
    }
    std::string link(const std::string& path, const std::string& host = PROV) const {
        return sim_->origin(host) + path;
    }
    // Built at the first call and then reused, so breaker counts add up across the fetches of one
    // test. Tests that change hooks do so before that first call.
    net::FetchSession& session() {
        if (!session_) session_ = std::make_unique<net::FetchSession>(hooks, sim_hosts());
        return *session_;
    }
    pdf::StructuredFetch fetch(const std::string& url, const std::string& mark = DOC_MARK) {
        return pdf::fetch_structured_document(session(), url, mark, credentials, CLIENT_AFM);
    }
    // The paths asked of a host, in order.
    std::vector<std::string> paths(const std::string& host = PROV) const {
        std::vector<std::string> out;
        for (const auto& r : sim_->requests_to(host)) out.push_back(r.path);
        return out;
    }
    // Looks for the part anywhere in a line, so a test can name the telling words and leave the
    // rest of the message free.
    bool logged(std::string_view part) const {
        for (const auto& l : log.lines())
            if (l.find(part) != std::string::npos) return true;
        return false;
    }

    net::FetchHooks hooks;
    net::Credentials credentials{{"aade-user-id", "user1"}, {"Ocp-Apim-Subscription-Key", "key1"}};
    TempDir home{"structured-fetch"};
    LogCatcher log;
    std::unique_ptr<Sim> sim_;
    std::unique_ptr<net::FetchSession> session_;
};

TEST_F(StructuredFetchSim, EachAnswerEndsTheStepItsOwnWay) {
    const std::string big = (home / "big.xml").string();
    {
        // The padding alone is STRUCTURED_MAX_BYTES long and the two tags add 19 bytes, so the
        // file is just over the limit. The inner block closes the stream, which puts the whole
        // file on disk before the simulator serves it.
        std::ofstream out(big, std::ios::binary);
        out << "<Invoice>" << std::string(pdf::STRUCTURED_MAX_BYTES, ' ') << "</Invoice>";
    }
    // One document, the answers that replace its forms, and the expected outcome. The lines field
    // has a default, so cases that check no log text can leave it out.
    struct Case {
        std::string path;
        json einvoice;
        json routes;  // answers in place of a form
        StructuredEnd end;
        std::string form;                     // the accepted form
        std::vector<std::string> asked;       // the suffixes requested, in order
        std::vector<std::string> lines = {};  // parts of the log
    };
    // EN16931 is asked first and myDATA only if that is not accepted. An accepted form wins even
    // after a 502 on the other. With none accepted, a 503 or 429 on either form gives retry, even
    // beside a 404, while 404, 403, a refused document or one over the size limit gives none. A
    // read timeout ends the step at once, which is why /slow expects a single request.
    const Case cases[] = {
        {"/good", true, json::array(), StructuredEnd::accepted, "EN16931", {"/EN16931"}},
        {"/credit", {{"credit_note", true}}, json::array(), StructuredEnd::accepted, "EN16931", {"/EN16931"}},
        {"/only-mydata",
         {{"forms", {"pdf", "myDATA"}}},
         json::array(),
         StructuredEnd::accepted,
         "myDATA",
         {"/EN16931", "/myDATA"}},
        {"/mixed",
         {{"broken", {{"EN16931", "wrong_root"}}}},
         json::array(),
         StructuredEnd::accepted,
         "myDATA",
         {"/EN16931", "/myDATA"},
         {"(EN16931) ΔΕΝ κρατήθηκε"}},
        {"/none",
         {{"forms", {"pdf"}}},
         json::array(),
         StructuredEnd::none,
         "",
         {"/EN16931", "/myDATA"},
         {"ο πάροχος δεν δίνει δομημένο παραστατικό (EN16931 404, myDATA 404)."}},
        {"/html",
         {{"broken", "not_xml"}},
         json::array(),
         StructuredEnd::none,
         "",
         {"/EN16931", "/myDATA"},
         {"(EN16931) ΔΕΝ κρατήθηκε", "(myDATA) ΔΕΝ κρατήθηκε", "(EN16931 απορρίφθηκε, myDATA απορρίφθηκε)"}},
        {"/root",
         {{"broken", "wrong_root"}},
         json::array(),
         StructuredEnd::none,
         "",
         {"/EN16931", "/myDATA"},
         {"Order"}},
        {"/other",
         {{"broken", "other_client"}},
         json::array(),
         StructuredEnd::none,
         "",
         {"/EN16931", "/myDATA"}},
        {"/second",
         {{"broken", "other_document"}},
         json::array(),
         StructuredEnd::none,
         "",
         {"/EN16931", "/myDATA"}},
        {"/busy",
         {{"forms", {"pdf"}}},
         json::array({status_route(PROV, "/busy/EN16931", 503)}),
         StructuredEnd::retry,
         "",
         {"/EN16931", "/myDATA"},
         {"(EN16931 503, myDATA 404) - ξαναδοκιμάζεται στο επόμενο τρέξιμο."}},
        {"/busy-first",
         true,
         json::array({status_route(PROV, "/busy-first/EN16931", 502)}),
         StructuredEnd::accepted,
         "myDATA",
         {"/EN16931", "/myDATA"}},
        {"/limited",
         {{"forms", {"pdf"}}},
         json::array({status_route(PROV, "/limited/myDATA", 429)}),
         StructuredEnd::retry,
         "",
         {"/EN16931", "/myDATA"}},
        {"/forbidden",
         {{"forms", {"pdf"}}},
         json::array({status_route(PROV, "/forbidden/EN16931", 403)}),
         StructuredEnd::none,
         "",
         {"/EN16931", "/myDATA"}},
        {"/huge",
         {{"forms", {"pdf"}}},
         json::array({{{"host", PROV}, {"path", "/huge/EN16931"}, {"body_file", big}}}),
         StructuredEnd::none,
         "",
         {"/EN16931", "/myDATA"},
         {"EN16931 πάνω από 16 MB"}},
        {"/slow",
         true,
         json::array({{{"host", PROV}, {"path", "/slow/EN16931"}, {"delay_ms", 1500}, {"body", "late"}}}),
         StructuredEnd::retry,
         "",
         {"/EN16931"},
         {"(EN16931) δεν ήρθε: Read timed out"}},
    };
    // Every case is loaded into one simulator at once; the differing paths keep their documents
    // and routes apart.
    json documents = json::array(), routes = json::array();
    for (const auto& c : cases) {
        documents.push_back(einvoice_document(PROV, c.path, c.einvoice));
        for (const auto& r : c.routes) routes.push_back(r);
    }
    serve(documents, routes);
    // Shorter than the 1500 ms delay of /slow, so that answer times out. It is set before the loop
    // because the first fetch creates the session.
    hooks.timeouts.read = std::chrono::milliseconds(500);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Requests and log lines pile up over the loop, so both are emptied to make the checks
        // below see this case alone.
        sim_->clear_requests();
        log.clear();
        const pdf::StructuredFetch got = fetch(link(c.path));
        EXPECT_EQ(got.end, c.end);
        EXPECT_EQ(std::string(got.form), c.form);
        // An accepted result carries both the raw bytes and the parsed document; the other ends
        // carry neither.
        if (c.end == StructuredEnd::accepted) {
            ASSERT_TRUE(got.document);
            EXPECT_EQ(got.document->aa, "17");
            // The returned bytes are checked afresh, which shows that they are the accepted
            // document itself and not merely a result marked as accepted.
            EXPECT_EQ(einvoice::check_structured_document(got.bytes, CLIENT_AFM, DOC_MARK).verdict,
                      einvoice::Verdict::accepted);
        } else {
            EXPECT_TRUE(got.bytes.empty());
            EXPECT_FALSE(got.document);
        }
        std::vector<std::string> asked;
        // Cuts off the document's own path: /good/EN16931 becomes /EN16931, the way the cases list
        // it.
        for (const auto& p : paths()) asked.push_back(p.substr(c.path.size()));
        EXPECT_EQ(asked, c.asked);
        for (const auto& part : c.lines) EXPECT_TRUE(logged(part)) << part;
        // Provider hosts never see the client's credentials.
        for (const auto& r : sim_->requests()) EXPECT_FALSE(r.has_header("aade-user-id")) << r.path;
        // The answers cleared the host's failure count.
        EXPECT_EQ(session().failure_count(PROV), 0);
    }
}

TEST_F(StructuredFetchSim, CredentialsGoOnlyToTheTaxAuthoritysHosts) {
    // A tax authority link whose form redirects to a provider: the first hop has them,
    // the provider's none.
    serve(json::array({einvoice_document(PROV, "/file")}),
          json::array({{{"host", AADE},
                        {"path", "/inv/EN16931"},
                        {"redirect", "http://prov.localhost:{port}/file/EN16931"}}}));
    // The link points at the tax authority, but the document comes from the provider, so one fetch
    // makes two hops and each host's record shows which headers reached it.
    const pdf::StructuredFetch got = fetch(link("/inv", AADE));
    EXPECT_EQ(got.end, StructuredEnd::accepted);
    const auto aade = sim_->requests_to(AADE);
    // EN16931 is accepted after the redirect, so myDATA is not asked and each host sees one
    // request.
    ASSERT_EQ(aade.size(), 1u);
    EXPECT_EQ(aade[0].headers.at("aade-user-id"), "user1");
    EXPECT_EQ(aade[0].headers.at("ocp-apim-subscription-key"), "key1");
    const auto provider = sim_->requests_to(PROV);
    ASSERT_EQ(provider.size(), 1u);
    EXPECT_FALSE(provider[0].has_header("aade-user-id"));
    EXPECT_FALSE(provider[0].has_header("ocp-apim-subscription-key"));
}

TEST_F(StructuredFetchSim, AFailureToConnectChargesTheBreakerAndATrippedHostIsNotAsked) {
    serve(json::array());
    const std::string token = "/inv/8f3a9b2c7d1e4f5a6b7c8d9e0f1a2b3c4d5e";
    // Nothing listens on the closed port, so the connection itself fails, unlike the cases above
    // where a host was reached.
    const std::string dead = "http://" + PROV + ":" + std::to_string(closed_port()) + token;
    const pdf::StructuredFetch first = fetch(dead);
    EXPECT_EQ(first.end, StructuredEnd::retry);
    EXPECT_EQ(session().failure_count(PROV), 1);  // one per document: the step ends at it
    EXPECT_TRUE(logged("(EN16931) δεν ήρθε"));
    EXPECT_FALSE(logged("4d5e"));  // a bearer link's token is never logged
    // The first fetch has already charged one failure, so these rounds are enough to reach the
    // limit whatever its value.
    for (int i = 0; i < net::BREAKER_TRIP_AFTER; ++i) (void)fetch(dead);
    ASSERT_TRUE(session().is_tripped(PROV));
    // Without this, the line expected below could have come from the loop, where the host may
    // already have been skipped.
    log.clear();
    // A tripped host ends in retry and not in none: the document was not asked for, so nothing is
    // known about its forms.
    EXPECT_EQ(fetch(dead).end, StructuredEnd::retry);
    EXPECT_TRUE(logged("παραλείπεται σε αυτό το τρέξιμο"));
    EXPECT_EQ(fetch("").end, StructuredEnd::none);  // no link, nothing to ask
}

TEST_F(StructuredFetchSim, FilingIsAtomicAndStaysInTheMonthFolder) {
    const auto month = home / "Πελάτης" / "2026-03";
    // The folder has to exist beforehand: the last check of this test shows that filing throws
    // when it is missing.
    std::filesystem::create_directories(month);
    const auto path = pdf::file_structured_document("<Invoice/>", month, DOC_MARK, "EN16931");
    EXPECT_EQ(path, month / (DOC_MARK + ".xml"));
    EXPECT_EQ(*read_file(path), "<Invoice/>");
    // The slashes of the MARK become underscores, so ../../evil is filed as .._.._evil.xml inside
    // the month and cannot climb out of it.
    EXPECT_EQ(pdf::file_structured_document("<x/>", month, "../../evil", "EN16931").parent_path(), month);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(month))
        names.push_back(e.path().filename().string());
    // A directory is listed in no fixed order. Sorted, the name that starts with a dot comes
    // before one that starts with a digit.
    std::sort(names.begin(), names.end());
    // The full list is compared, so a temporary file left behind by the filing would fail here
    // too.
    EXPECT_EQ(names, (std::vector<std::string>{".._.._evil.xml", DOC_MARK + ".xml"}));
    EXPECT_THROW(pdf::file_structured_document("<x/>", home / "missing" / "2026-03", DOC_MARK, "EN16931"),
                 std::filesystem::filesystem_error);
}

TEST_F(StructuredFetchSim, ARetryAdmitsAndPacesOnceThenFiles) {
    const std::string paced = "paced.localhost";
    serve(
        json::array({einvoice_document(paced, "/a"), einvoice_document(paced, "/b", {{"forms", {"pdf"}}})}));
    std::vector<std::chrono::steady_clock::duration> slept;
    // A clock moved by hand: the sleep hook notes each wait and advances the time by it, so pacing
    // runs without real delay. Both hooks refer to locals of this test, so the session must not be
    // used once the test body has ended.
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    hooks.monotonic_now = [&] { return now; };
    hooks.sleep = [&](std::chrono::steady_clock::duration d) {
        slept.push_back(d);
        now += d;
    };
    const auto month = home / "2026-03";
    std::filesystem::create_directories(month);
    EXPECT_EQ(
        pdf::retry_structured_document(session(), link("/a", paced), DOC_MARK, month, credentials, CLIENT_AFM)
            .end,
        StructuredEnd::accepted);
    EXPECT_TRUE(std::filesystem::exists(month / (DOC_MARK + ".xml")));
    EXPECT_TRUE(logged("αποθηκεύτηκε ως " + DOC_MARK + ".xml"));
    EXPECT_TRUE(slept.empty());  // the host's first document
    // The next document of the host waits its pace once, for both of its forms.
    EXPECT_EQ(pdf::retry_structured_document(session(), link("/b", paced), "400001234567891", month,
                                             credentials, CLIENT_AFM)
                  .end,
              StructuredEnd::none);
    // The document has two forms but only one wait, so the pace is kept per document and not per
    // request.
    EXPECT_EQ(slept.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(month / "400001234567891.xml"));
    // One request for /a, whose first form was accepted, and two for /b, which offers neither
    // form.
    EXPECT_EQ(paths(paced).size(), 3u);
    // A host given up for the run is refused before any request.
    for (int i = 0; i < net::BREAKER_TRIP_AFTER; ++i) session().report_connection_failure(paced);
    // Removes the three earlier requests, so that an empty list below proves nothing more was
    // sent.
    sim_->clear_requests();
    EXPECT_EQ(
        pdf::retry_structured_document(session(), link("/a", paced), DOC_MARK, month, credentials, CLIENT_AFM)
            .end,
        StructuredEnd::retry);
    EXPECT_TRUE(paths(paced).empty());
}

}  // namespace
}  // namespace kivotos::test

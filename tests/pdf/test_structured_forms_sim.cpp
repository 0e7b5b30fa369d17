// A provider document's three forms as kivotos-sim serves them, fetched through the real
// HTTP stack at the addresses structured_document_urls gives, then checked: each broken
// form the scenario can ask for is refused with its own verdict.
#include <gtest/gtest.h>

#include "einvoice/structured_document.hpp"
#include "pdf/pdf_check.hpp"
#include "pdf/save_pdf_fixture.hpp"
#include "pdf/structured_links.hpp"

namespace kivotos::test {
namespace {

using einvoice::Verdict;
using nlohmann::json;

// Checks the simulator's own provider documents, so that other tests can rely on what it serves.
// Each scenario is loaded with serve, fetched by plain GET through a session created on first use,
// and passed to the same checks that judge real downloads. The last test needs no HTTP fetch: it
// hands scenarios straight to the simulator and looks at whether they load.
const std::string PROVIDER = "prov.localhost";

class StructuredFormsSim : public SavePdfTest {
protected:
    // Comes first in a test: link and the requests read sim_. Documents and routes go in together,
    // so a test can set one against the other.
    void serve(const json& documents, const json& routes = json::array()) {
        sim_ = Sim::start({{"routes", routes}, {"einvoices", documents}});
        ASSERT_TRUE(sim_);
    }
    std::string link(const std::string& path) const { return sim_->origin(PROVIDER) + path; }
    net::FetchSession& fetch() {
        if (!session_) session_ = std::make_unique<net::FetchSession>(hooks, sim_hosts());
        return *session_;
    }
    // The answer at a form's address: status and body.
    std::pair<long, std::string> get(const std::string& url) {
        // A request that got no answer is recorded as a failure and returned as status 0 with an
        // empty body. The caller's status check then fails too, and the absent response is not
        // read.
        const net::FetchResult r = fetch().plain_get(url);
        EXPECT_TRUE(r.ok()) << url;
        return r.ok() ? std::pair{r.response->status, r.response->body} : std::pair{0L, std::string()};
    }
    std::unique_ptr<Sim> sim_;
    std::unique_ptr<net::FetchSession> session_;
};

TEST_F(StructuredFormsSim, EachFormIsServedAndEachBreakageRefused) {
    // A plain string under broken spoils both forms alike. An object spoils only the form it
    // names, so /inv/mixed has a wrong root as EN16931 and is still accepted as myDATA.
    struct Case {
        std::string path;
        json einvoice;
        Verdict en16931;
        Verdict mydata;
    } cases[] = {
        {"/inv/good", true, Verdict::accepted, Verdict::accepted},
        {"/inv/credit", {{"credit_note", true}}, Verdict::accepted, Verdict::accepted},
        {"/inv/html", {{"broken", "not_xml"}}, Verdict::not_xml, Verdict::not_xml},
        {"/inv/root", {{"broken", "wrong_root"}}, Verdict::wrong_root, Verdict::wrong_root},
        {"/inv/other", {{"broken", "other_client"}}, Verdict::not_the_clients, Verdict::not_the_clients},
        {"/inv/second", {{"broken", "other_document"}}, Verdict::another_document, Verdict::another_document},
        {"/inv/mixed", {{"broken", {{"EN16931", "wrong_root"}}}}, Verdict::wrong_root, Verdict::accepted},
    };
    json documents = json::array();
    for (const auto& c : cases) documents.push_back(einvoice_document(PROVIDER, c.path, c.einvoice));
    serve(documents);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto urls = pdf::structured_document_urls(link(c.path));
        // Both entries are indexed below, so any other count has to end the test here.
        ASSERT_EQ(urls.size(), 2u);
        // In the order structured_document_urls gives the addresses, EN16931 and then myDATA; the
        // loop pairs the two by index.
        const Verdict expected[] = {c.en16931, c.mydata};
        for (int i = 0; i < 2; ++i) {
            const auto [status, body] = get(urls[i].url);
            EXPECT_EQ(status, 200) << urls[i].url;
            const einvoice::Reading r = einvoice::check_structured_document(body, CLIENT_AFM, DOC_MARK);
            EXPECT_EQ(r.verdict, expected[i]) << urls[i].form << ": " << r.detail;
            // The document is read only for an accepted reading, since a refused one need not hold
            // any.
            if (r.verdict == Verdict::accepted) {
                EXPECT_EQ(r.document->aa, "17");
                EXPECT_EQ(r.document->totals.gross, "124.00");
                // Compares two yes-or-no answers: both are true for the myDATA address and both
                // false for EN16931, so a form served at the wrong address fails.
                EXPECT_EQ(r.document->form == einvoice::Form::mydata_detailed, urls[i].form == "myDATA");
            }
        }
        // The provider's PDF names the client.
        const auto [status, pdf] = get(link(c.path) + "/pdf");
        EXPECT_EQ(status, 200);
        EXPECT_EQ(pdf::pdf_looks_right(pdf, CLIENT_AFM, DOC_MARK), pdf::Verdict::yes);
    }
}

TEST_F(StructuredFormsSim, OnlyTheOfferedFormsAnswerAndRoutesComeFirst) {
    // The first document offers myDATA alone, so its other two addresses answer 404. The second
    // offers its forms as usual, but a route covers one of them.
    serve(json::array({einvoice_document(PROVIDER, "/inv/only", {{"forms", {"myDATA"}}}),
                       einvoice_document(PROVIDER, "/inv/routed", true)}),
          json::array({status_route(PROVIDER, "/inv/routed/EN16931", 500),
                       status_route(PROVIDER, "/inv/only", 503)}));
    EXPECT_EQ(get(link("/inv/only") + "/pdf").first, 404);
    EXPECT_EQ(get(link("/inv/only") + "/EN16931").first, 404);
    const auto [status, body] = get(link("/inv/only") + "/myDATA");
    EXPECT_EQ(status, 200);
    EXPECT_EQ(einvoice::check_structured_document(body, CLIENT_AFM, DOC_MARK).verdict, Verdict::accepted);
    // The link itself is the scenario's (a route), never a form.
    EXPECT_EQ(get(link("/inv/only")).first, 503);
    // A scenario's route wins over a form, as over the myDATA player.
    EXPECT_EQ(get(link("/inv/routed") + "/EN16931").first, 500);
    // The route covers only the EN16931 address, so the document's other form is still served.
    EXPECT_EQ(get(link("/inv/routed") + "/myDATA").first, 200);
    // Another host, the same path: nothing.
    EXPECT_EQ(get(sim_->origin("other.localhost") + "/inv/only/myDATA").first, 404);
    // Credentials never travel with these requests: they are plain GETs to a provider.
    for (const auto& r : sim_->requests()) EXPECT_FALSE(r.has_header("aade-user-id")) << r.path;
}

TEST(StructuredFormsScenario, ABadEinvoiceDocumentIsRefused) {
    // Starts with an empty scenario, so that each document below is judged by load alone.
    auto sim = Sim::start(json::object());
    ASSERT_TRUE(sim);
    // Each entry has a single fault: no link, a link with a query, a form name that is not known,
    // or a breakage that is not known.
    const json bad[] = {
        {{"mark", "1"}},                                        // no link
        {{"mark", "1"}, {"url", "http://p.localhost/x?id=1"}},  // a query
        {{"mark", "1"}, {"url", "http://p.localhost/x"}, {"einvoice", {{"forms", {"xml"}}}}},
        {{"mark", "1"}, {"url", "http://p.localhost/x"}, {"einvoice", {{"broken", "nonsense"}}}},
    };
    for (const auto& document : bad)
        EXPECT_FALSE(sim->load({{"einvoices", json::array({document})}})) << document;
    // The same mark and link load once the fault is gone, so the refusals above come from the
    // fault. It also shows that the einvoice settings may be left out.
    EXPECT_TRUE(sim->load({{"einvoices", json::array({{{"mark", "1"}, {"url", "http://p.localhost/x"}}})}}));
}

}  // namespace
}  // namespace kivotos::test

// The provider shapes of the example scenario, fetched for real and read through the link
// rules: each rule finds the address the simulated provider serves its PDF at.
#include <filesystem>

#include <gtest/gtest.h>

#include "net/fetch_test_support.hpp"
#include "net/guarded_fetch.hpp"
#include "pdf/link_rules.hpp"
#include "pdf/pdf_check.hpp"
#include "pdf/pdf_from_json.hpp"
#include "support/sim.hpp"

using namespace kivotos;
using namespace kivotos::pdf;

namespace {

// Starts a simulator with the example scenario for each test and gives it a session whose host
// settings name the simulated providers.
class Providers : public ::testing::Test {
protected:
    // A failed ASSERT here makes GoogleTest skip the test body, so the tests can use sim_ without
    // checking it.
    void SetUp() override {
        // The example scenario lives in the source tree beside the simulator.
        scenario_ = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "tools" /
                    "sim" / "examples" / "providers.json";
        sim_ = test::Sim::start_file(scenario_);
        ASSERT_TRUE(sim_);
    }
    std::string at(const std::string& host, const std::string& path) const {
        return sim_->origin(host) + path;
    }
    // The status alone is not enough, since an error page can come with 200 too. rfind with
    // position 0 looks only at the start of the body, so it works as a "starts with".
    bool is_pdf(const net::FetchResult& r) const {
        return r.ok() && r.response->status == 200 && r.response->body.rfind("%PDF", 0) == 0;
    }

    std::filesystem::path scenario_;
    std::unique_ptr<test::Sim> sim_;
    net::FetchSession session_{{}, test::sim_hosts()};
};

// Each block takes a provider's link, lets its rule derive the next address and fetches that. The
// rules differ in what they need: some work from the link alone, others also need the body of the
// page behind it.
TEST_F(Providers, EveryShapeLeadsToItsPdf) {
    const net::HostSettings hosts = test::sim_hosts();
    EXPECT_TRUE(is_pdf(session_.plain_get(at("files.localhost", "/direct.pdf"))));

    // The official address of an AADE link redirects to the file.
    auto official = official_pdf_url(at("www1.aade.localhost", "/inv/abc/"));
    ASSERT_TRUE(official);
    net::FetchResult via_official = session_.get_with_creds(*official, {{"aade-user-id", "u"}});
    EXPECT_TRUE(is_pdf(via_official));

    // This answer is JSON with the PDF inside as text, so pdf_from_json has to unwrap it before
    // the "%PDF" check.
    net::FetchResult wrapped = session_.plain_get(*official_pdf_url(at("json.localhost", "/doc")));
    ASSERT_TRUE(wrapped.ok());
    auto unwrapped = pdf_from_json(wrapped.response->body);
    ASSERT_TRUE(unwrapped);
    EXPECT_EQ(unwrapped->rfind("%PDF", 0), 0u);

    // "abc123" is shorter than the 20 hex digits asked for on other hosts, so the rule applies
    // here only because of the host's name. The link itself answers 403, which does no harm: the
    // address is built without reading the page.
    const std::string epsilon_link = at("www.epsilon.localhost", "/fd/abc123:9");
    EXPECT_EQ(session_.plain_get(epsilon_link).response->status, 403);
    auto getfile = epsilon_pdf_url(epsilon_link, hosts);
    ASSERT_TRUE(getfile);
    EXPECT_TRUE(is_pdf(session_.plain_get(*getfile)));

    const std::string entersoft_link = at("entersoft.localhost", "/viewer");
    net::FetchResult entersoft_page = session_.plain_get(entersoft_link);
    ASSERT_TRUE(entersoft_page.ok());
    EXPECT_NE(entersoft_page.response->content_type().find("html"), std::string::npos);
    // The download address stands in the page's own HTML, so the page is fetched first and its
    // body handed to the rule.
    auto entersoft = entersoft_pdf_url(entersoft_link, entersoft_page.response->body, hosts);
    ASSERT_TRUE(entersoft);
    EXPECT_TRUE(is_pdf(session_.plain_get(*entersoft)));

    const std::string pegasus_link = at("pegasus.localhost", "/einv/view.php");
    // The page holds a script call with a code and a language; the rule builds the print address
    // from these two.
    auto pegasus = pegasus_pdf_url(pegasus_link, session_.plain_get(pegasus_link).response->body, hosts);
    ASSERT_TRUE(pegasus);
    EXPECT_TRUE(is_pdf(session_.plain_get(*pegasus)));

    const std::string eskap_link = at("www.eskap.localhost", "/view");
    // This rule leads to a printable HTML page and not to a PDF, so the check below looks for text
    // in the body instead of using is_pdf.
    auto print = eskap_print_url(eskap_link, session_.plain_get(eskap_link).response->body, hosts);
    ASSERT_TRUE(print);
    net::FetchResult print_page = session_.plain_get(*print);
    ASSERT_TRUE(print_page.ok());
    EXPECT_NE(print_page.response->body.find("ΑΦΜ 123456789"), std::string::npos);
}

// ok() tells that an answer arrived, not that it was a good one: 429 passes it, and so does an
// empty body. Callers have to look at the status and the body themselves.
TEST_F(Providers, StatusesAndOddBodies) {
    net::FetchResult busy = session_.plain_get(at("status.localhost", "/busy"));
    ASSERT_TRUE(busy.ok());
    EXPECT_EQ(busy.response->status, 429);
    EXPECT_EQ(busy.response->header("retry-after").value_or(""), "30");
    EXPECT_EQ(session_.plain_get(at("status.localhost", "/broken")).response->status, 500);
    net::FetchResult empty = session_.plain_get(at("status.localhost", "/empty"));
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty.response->body.empty());
    // A host without a route still gets an answer from the simulator, a 404, rather than a failed
    // connection.
    EXPECT_EQ(session_.plain_get(at("nowhere.localhost", "/x")).response->status, 404);
}

}  // namespace

// The simulator's PDFs carry their Greek text as Greek: a reader of our output must never
// see "?????" that only the simulator made. A long text is cut into lines between
// characters, never inside one.
TEST(SimulatorPdfs, GreekTextReadsBackAsWritten) {
    const std::string greek = "Τιμολόγιο «Δοκιμή» ΑΦΜ 094000017 - ";
    std::string long_text;
    // Six copies are long enough to be cut into several lines.
    for (int i = 0; i < 6; ++i) long_text += greek;
    auto sim =
        test::Sim::start({{"routes",
                           {{{"host", "files.localhost"}, {"path", "/g.pdf"}, {"pdf_text", greek}},
                            {{"host", "files.localhost"}, {"path", "/long.pdf"}, {"pdf_text", long_text}},
                            {{"host", "files.localhost"}, {"path", "/j"}, {"json_pdf_text", greek}}}}});
    ASSERT_TRUE(sim);
    net::FetchSession session({}, test::sim_hosts());

    net::FetchResult plain = session.plain_get(sim->origin("files.localhost") + "/g.pdf");
    ASSERT_TRUE(plain.ok());
    auto text = pdf_text(plain.response->body);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("Τιμολόγιο «Δοκιμή» ΑΦΜ 094000017"), std::string::npos) << *text;

    net::FetchResult wrapped = session.plain_get(sim->origin("files.localhost") + "/j");
    ASSERT_TRUE(wrapped.ok());
    auto unwrapped = pdf_from_json(wrapped.response->body);
    ASSERT_TRUE(unwrapped);
    auto wrapped_text = pdf_text(*unwrapped);
    ASSERT_TRUE(wrapped_text);
    EXPECT_NE(wrapped_text->find("Δοκιμή"), std::string::npos) << *wrapped_text;

    net::FetchResult long_pdf = session.plain_get(sim->origin("files.localhost") + "/long.pdf");
    ASSERT_TRUE(long_pdf.ok());
    auto long_read = pdf_text(long_pdf.response->body);
    ASSERT_TRUE(long_read);
    // The source text has no question mark, so one in the result stands for a character that was
    // lost.
    EXPECT_EQ(long_read->find('?'), std::string::npos) << *long_read;
    // Line ends may fall between any two characters and the reader adds its own breaks, so both
    // sides are compared without white space. Going byte by byte is fine for Greek: in UTF-8 the
    // bytes of a multi-byte character are all above the ASCII range and never equal a space or a
    // line end.
    std::string letters;
    for (char c : *long_read)
        if (c != '\n' && c != ' ' && c != '\f') letters += c;
    std::string expected;
    for (char c : long_text)
        if (c != ' ') expected += c;
    EXPECT_EQ(letters, expected);
}

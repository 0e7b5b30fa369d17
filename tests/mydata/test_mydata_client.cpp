// The RequestDocs page request against kivotos-sim and the page reader on the public
// myDATA samples and on broken answers.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "common/output.hpp"
#include "mydata/document_link.hpp"
#include "mydata/mydata_client.hpp"
#include "support/log_lines.hpp"
#include "support/sim.hpp"

using namespace kivotos;
using namespace kivotos::mydata;
using kivotos::test::LogCatcher;
using nlohmann::json;

namespace {

std::string sample(const std::string& name) {
    const char* root = std::getenv("KIVOTOS_SHARED_FIXTURES");
    EXPECT_NE(root, nullptr);
    std::ifstream in(std::filesystem::path(root ? root : ".") / "mydata" / name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> marks(const ParsedPage& page) {
    std::vector<std::string> out;
    for (const auto& d : page.docs) out.push_back(d.mark);
    return out;
}

TEST(ParsePage, PublicSamples) {
    struct Case {
        std::string file;
        std::vector<std::string> marks;
        std::vector<std::string> dates;
        std::vector<std::string> links;  // "" for none
        std::optional<std::pair<std::string, std::string>> token;
    } cases[] = {
        {"firebed_requestdocs_full_invoice_classifications_cancellations_qrcodeurl.xml",
         {"400009898954545", "800000165789544"},
         {"2020-04-08", ""},
         {"", "https://www.akjjasd.com/asdkasdkasdkas?asasd=asdasd"},
         std::nullopt},
        {"firebed_requestdocs_continuation_token_only.xml",
         {},
         {},
         {},
         std::pair<std::string, std::string>{"78A4SD5FG5GH55W5DFV5HJN5", "AS25AS45F45GD55"}},
        {"firebed_requestdocs_delivery_note_9.3_qrcodeurl_lifecycle.xml",
         {"111111111111111"},
         {"2026-02-07"},
         {"https://mydataapidev.aade.gr/TimologioQR/QRInfo?q=test_url"},
         std::nullopt},
        {"go-mydata-aade_requestdocs_income_2.1_icls.xml", {"321"}, {"2021-02-10"}, {""}, std::nullopt},
        {"aade-mydata-cli_requestdocs_continuation_invoice_cancellation.xml",
         {"123456789"},
         {"2026-09-17"},
         {""},
         std::pair<std::string, std::string>{"synthetic-partition", "synthetic-row"}},
        {"aade-mydata-cli_requestdocs_wcf_string_wrapper_empty.xml", {}, {}, {}, std::nullopt},
        {"firebed_requestmyexpenses_bookinfo.xml", {}, {}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        LogCatcher log;
        mydata::ParsedPage page = mydata::parse_page(sample(c.file));
        EXPECT_TRUE(log.lines().empty()) << c.file;
        EXPECT_EQ(marks(page), c.marks) << c.file;
        std::vector<std::string> dates, links;
        for (const auto& d : page.docs) {
            dates.push_back(d.issue_date);
            links.push_back(mydata::extract_pdf_url(d.element).value_or(""));
        }
        EXPECT_EQ(dates, c.dates) << c.file;
        EXPECT_EQ(links, c.links) << c.file;
        ASSERT_EQ(page.token.has_value(), c.token.has_value()) << c.file;
        if (c.token) {
            EXPECT_EQ(page.token->next_partition_key, c.token->first);
            EXPECT_EQ(page.token->next_row_key, c.token->second);
        }
    }
}

TEST(ParsePage, DocumentWithoutMarkGetsAnUnknownNameOfItsOwn) {
    mydata::ParsedPage page =
        mydata::parse_page(sample("firebed_requestdocs_unknown_elements_robustness.xml"));
    ASSERT_EQ(page.docs.size(), 1u);
    EXPECT_EQ(page.docs[0].mark.rfind("unknown_", 0), 0u);
    EXPECT_EQ(page.docs[0].issue_date, "");

    mydata::ParsedPage two = mydata::parse_page("<r><invoice/><invoice><mark>  </mark></invoice></r>");
    ASSERT_EQ(two.docs.size(), 2u);
    EXPECT_EQ(two.docs[1].mark.rfind("unknown_", 0), 0u);
    EXPECT_NE(two.docs[0].mark, two.docs[1].mark);
}

TEST(ParsePage, NamespacesAndLetterCaseAreIgnored) {
    mydata::ParsedPage page = mydata::parse_page(
        "<n:RequestedDoc xmlns:n='urn:x'><n:ContinuationTOKEN><n:NextPartitionKey> p </n:NextPartitionKey>"
        "<n:NEXTROWKEY>r</n:NEXTROWKEY></n:ContinuationTOKEN><n:InvoicesDoc><n:Invoice><n:MARK> 42 </n:MARK>"
        "<n:InvoiceHeader><n:IssueDate> 2024-01-02 "
        "</n:IssueDate></n:InvoiceHeader></n:Invoice></n:InvoicesDoc>"
        "</n:RequestedDoc>");
    EXPECT_EQ(marks(page), std::vector<std::string>{"42"});
    EXPECT_EQ(page.docs[0].issue_date, "2024-01-02");
    ASSERT_TRUE(page.token);
    EXPECT_EQ(page.token->next_partition_key, "p");
    EXPECT_EQ(page.token->next_row_key, "r");
    EXPECT_EQ(mydata::local_tag(page.docs[0].element), "Invoice");
    EXPECT_EQ(mydata::find_field(page.docs[0].element, "issuedate").child_value(),
              std::string(" 2024-01-02 "));
    EXPECT_FALSE(mydata::find_field(page.docs[0].element, "nothing"));
}

TEST(ParsePage, InvoiceMarkComesBeforeMarkAndTheRootCounts) {
    EXPECT_EQ(
        marks(mydata::parse_page("<invoice><mark>1</mark><x><invoiceMark>2</invoiceMark></x></invoice>")),
        std::vector<std::string>{"2"});
    EXPECT_EQ(
        marks(mydata::parse_page(
            "<r><invoice><mark>1</mark></invoice><other><invoice><mark>3</mark></invoice></other></r>")),
        (std::vector<std::string>{"1", "3"}));
}

TEST(ParsePage, OnlyTheFirstContinuationTokenCountsAndBothHalvesMustHaveText) {
    struct Case {
        std::string xml;
        bool token;
    } cases[] = {
        {"<r><continuationToken><nextPartitionKey>a</nextPartitionKey><nextRowKey/></continuationToken></r>",
         false},
        {"<r><continuationToken><nextPartitionKey>a</nextPartitionKey><nextRowKey>  "
         "</nextRowKey></continuationToken></r>",
         false},
        {"<r><continuationToken><nextPartitionKey>a</nextPartitionKey></continuationToken>"
         "<continuationToken><nextPartitionKey>b</nextPartitionKey><nextRowKey>c</nextRowKey></"
         "continuationToken></r>",
         false},
        {"<r><continuationToken><nextPartitionKey>a</nextPartitionKey><nextRowKey>b</nextRowKey></"
         "continuationToken></r>",
         true},
    };
    for (const auto& c : cases) EXPECT_EQ(mydata::parse_page(c.xml).token.has_value(), c.token) << c.xml;
}

TEST(ParsePage, BodiesThatAreNotXmlGiveAWarningAndAnEmptyPage) {
    for (std::string body : {"Service unavailable", "", "<r><invoice></r>", "{\"json\": true}"}) {
        LogCatcher log;
        mydata::ParsedPage page = mydata::parse_page(body);
        EXPECT_TRUE(page.docs.empty());
        EXPECT_FALSE(page.token);
        ASSERT_EQ(log.lines().size(), 1u) << body;
        EXPECT_EQ(log.lines()[0].rfind("  Warning: could not parse XML (", 0), 0u) << log.lines()[0];
        EXPECT_EQ(log.lines()[0].substr(log.lines()[0].size() - 2), ").");
    }
}

TEST(ParsePage, WcfStringWrapperIsReadAsTheXmlItHolds) {
    std::string inner =
        "<RequestedDoc xmlns=\"http://www.aade.gr/myDATA/invoice/v1.0\"><invoicesDoc><invoice><mark>77</mark>"
        "<qrCodeUrl>https://x.localhost/q?QrCode=1/</qrCodeUrl></invoice></invoicesDoc></RequestedDoc>";
    std::string escaped;
    for (char c : inner)
        escaped += c == '<' ? std::string("&lt;") : c == '>' ? std::string("&gt;") : std::string(1, c);
    mydata::ParsedPage page = mydata::parse_page(
        "<string xmlns=\"http://schemas.microsoft.com/2003/10/Serialization/\">" + escaped + "</string>");
    ASSERT_EQ(marks(page), std::vector<std::string>{"77"});
    EXPECT_EQ(mydata::extract_pdf_url(page.docs[0].element).value_or(""), "https://x.localhost/q?QrCode=1");
    // A <string> element of another namespace is not a wrapper.
    EXPECT_TRUE(mydata::parse_page("<string xmlns=\"urn:other\">" + escaped + "</string>").docs.empty());
}

class MydataSim : public ::testing::Test {
protected:
    void SetUp() override {
        json docs = json::array();
        for (int i = 1; i <= 5; ++i)
            docs.push_back({{"mark", std::to_string(400000000000000 + i)},
                            {"issue_date", "2024-01-0" + std::to_string(i)},
                            {"url", "http://files.localhost:{port}/" + std::to_string(i) + ".pdf"}});
        sim_ = test::Sim::start(
            {{"mydata",
              {{"page_size", 2},
               {"accounts",
                json::array({{{"user_id", "u1"}, {"subscription_key", "k1"}, {"documents", docs}}})}}}});
        ASSERT_TRUE(sim_);
        settings_ = net::default_host_settings();
        settings_.aade_host_suffix = "aade.localhost";
    }
    std::unique_ptr<test::Sim> sim_;
    net::HostSettings settings_;
};

TEST_F(MydataSim, PagesThroughTheListWithDatesAndToken) {
    net::FetchSession session({}, settings_);
    std::vector<std::string> all;
    std::optional<mydata::ContinuationToken> token;
    int pages = 0;
    do {
        mydata::PageRequest request;
        request.token = token;
        request.date_window = {"01/01/2024", "31/01/2024"};
        auto result = mydata::fetch_page(session, sim_->mydata_base(), "RequestDocs",
                                         mydata::credential_headers("u1", "k1"), request);
        ASSERT_TRUE(result.ok()) << result.error.text;
        ASSERT_EQ(result.response->status, 200);
        mydata::ParsedPage page = mydata::parse_page(result.response->body);
        for (const auto& d : page.docs) all.push_back(d.mark);
        token = page.token;
        ++pages;
    } while (token && pages < 10);
    EXPECT_EQ(pages, 3);
    EXPECT_EQ(all, (std::vector<std::string>{"400000000000001", "400000000000002", "400000000000003",
                                             "400000000000004", "400000000000005"}));

    auto requests = sim_->requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].path, "/myDATA/RequestDocs");
    EXPECT_EQ(requests[0].query, "mark=0&dateFrom=01%2F01%2F2024&dateTo=31%2F01%2F2024");
    EXPECT_EQ(requests[1].query,
              "mark=0&dateFrom=01%2F01%2F2024&dateTo=31%2F01%2F2024&nextPartitionKey=pk-2&nextRowKey=rk-2");
    EXPECT_EQ(requests[2].headers["aade-user-id"], "u1");
    EXPECT_EQ(requests[2].headers["ocp-apim-subscription-key"], "k1");
}

TEST_F(MydataSim, ParameterRules) {
    net::FetchSession session({}, settings_);
    auto base = sim_->mydata_base();
    mydata::PageRequest half;
    half.mark = "";
    half.token = mydata::ContinuationToken{"", "r"};
    half.date_window = {"01/01/2024", ""};
    ASSERT_TRUE(
        mydata::fetch_page(session, base, "RequestDocs", mydata::credential_headers("u1", "k1"), half).ok());
    mydata::PageRequest above;
    above.mark = "400000000000004";
    ASSERT_TRUE(
        mydata::fetch_page(session, base, "RequestDocs", mydata::credential_headers("u1", "k1"), above).ok());
    auto requests = sim_->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].query, "mark=0&nextRowKey=r");  // lone date dropped, empty half dropped
    EXPECT_EQ(requests[1].query, "mark=400000000000004");
}

TEST_F(MydataSim, StatusesAreNotJudgedHere) {
    net::FetchSession session({}, settings_);
    auto result = mydata::fetch_page(session, sim_->mydata_base(), "RequestDocs",
                                     mydata::credential_headers("u1", "wrong"), {});
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.response->status, 401);
}

TEST(MydataBase, SettingsAndOverrides) {
    net::HostSettings s = net::default_host_settings();
    EXPECT_EQ(mydata::mydata_base_url("prod", s), "https://mydatapi.aade.gr/myDATA");
    EXPECT_EQ(mydata::mydata_base_url("dev", s), "https://mydataapidev.aade.gr");
    ::setenv("KIVOTOS_MYDATA_DEV", "http://mydata.aade.localhost:1/myDATA", 1);
    EXPECT_EQ(mydata::mydata_base_url("dev"), "http://mydata.aade.localhost:1/myDATA");
    ::unsetenv("KIVOTOS_MYDATA_DEV");
}

TEST(OfficeClients, EntityVatNumberGoesLastAndOnlyWhenGiven) {
    const auto names = [](const net::QueryParams& q) {
        std::vector<std::string> out;
        for (const auto& [name, value] : q) out.push_back(name + "=" + value);
        return out;
    };
    EXPECT_EQ(names(mydata::page_query({"5", mydata::ContinuationToken{"p", "r"},
                                        std::pair<std::string, std::string>{"01/11/2026", "30/11/2026"},
                                        "094000024"})),
              (std::vector<std::string>{"mark=5", "dateFrom=01/11/2026", "dateTo=30/11/2026",
                                        "nextPartitionKey=p", "nextRowKey=r", "entityVatNumber=094000024"}));
    EXPECT_EQ(names(mydata::page_query({"5", std::nullopt, std::nullopt, ""})),
              (std::vector<std::string>{"mark=5"}));
}

}  // namespace

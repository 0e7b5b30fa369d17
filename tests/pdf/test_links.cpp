// The provider rules of a link.
#include <gtest/gtest.h>

#include "pdf/link_rules.hpp"
#include "pdf/pdf_from_json.hpp"

using namespace kivotos::pdf;
namespace net = kivotos::net;

namespace {

// Starts from the defaults and replaces the hosts of the four providers tested here, so the tables
// do not depend on real addresses.
net::HostSettings test_hosts() {
    net::HostSettings s = net::default_host_settings();
    s.epsilon_host_suffix = "epsilon.localhost";
    s.entersoft_hosts = {"entersoft.localhost", "www.entersoft.localhost"};
    s.pegasus_hosts = {"pegasus.localhost"};
    s.eskap_hosts = {"eskap.localhost", "www.eskap.localhost"};
    return s;
}

// Stands for an empty optional. The tables can then hold plain strings, and a failure prints
// something readable; no address a rule builds can equal it.
const std::string NONE = "<absent>";
std::string shown(const std::optional<std::string>& value) {
    return value ? *value : NONE;
}

// Spaces around the link and slashes at its end are dropped before "/pdf" is added. A link that
// already ends in pdf, in either case and with or without a slash, gives nothing. The query is not
// parsed: "?id=5" simply becomes "?id=5/pdf".
TEST(OfficialPdfUrl, Table) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"https://x/inv/PDF/", NONE},
        {"https://x/inv/pdf", NONE},
        {"https://x/inv/", "https://x/inv/pdf"},
        {"https://x/inv", "https://x/inv/pdf"},
        {"https://x/v?id=5", "https://x/v?id=5/pdf"},
        {"https://x/v?id=5///", "https://x/v?id=5/pdf"},
        {"  https://x/v  ", "https://x/v/pdf"},
        {"", NONE},
    };
    for (const auto& c : cases) EXPECT_EQ(shown(official_pdf_url(c.in)), c.out) << c.in;
}

// Two ways in. On any host, the path must be /fd/, an id of hex digits, a colon and a number: 19
// digits are too few, 20 are enough, and nothing but a slash may follow. On a host of the
// configured suffix, the id may be any word, as in "ghijk", and the path may have parts before and
// after. The result keeps the link's scheme, host and port and drops its query and fragment.
TEST(EpsilonPdfUrl, Table) {
    const std::string hex19 = "0123456789abcdef012", hex20 = "0123456789abcdefABCD";
    const std::string getfile = "/filedocument/getfile?fileType=2&documentId=";
    struct Case {
        std::string in, out;
    } cases[] = {
        {"https://prov.localhost/fd/" + hex19 + ":12", NONE},
        {"https://prov.localhost/fd/" + hex20 + ":12", "https://prov.localhost" + getfile + hex20},
        {"https://prov.localhost:8443/fd/" + hex20 + ":12/?q=1#f",
         "https://prov.localhost:8443" + getfile + hex20},
        {"https://prov.localhost/fd/" + hex20 + ":12/x", NONE},
        {"https://prov.localhost/fd/" + hex20 + ":", NONE},
        {"https://prov.localhost/app/fd/" + hex20 + ":1", NONE},
        {"https://www.epsilon.localhost/app/fd/docXYZ:77/view",
         "https://www.epsilon.localhost" + getfile + "docXYZ"},
        {"https://epsilon.localhost/fd/ghijk:1", "https://epsilon.localhost" + getfile + "ghijk"},
        {"https://epsilon.localhost/other/path", NONE},
        {"https://notepsilon.localhost/fd/ghijk:1", NONE},
    };
    for (const auto& c : cases) EXPECT_EQ(shown(epsilon_pdf_url(c.in, test_hosts())), c.out) << c.in;
    // The suffix matches whole labels only: a subdomain at any depth belongs to it, but a name
    // that merely ends in the same letters does not.
    EXPECT_TRUE(is_epsilon_host("a.b.epsilon.localhost", test_hosts()));
    EXPECT_FALSE(is_epsilon_host("xepsilon.localhost", test_hosts()));
}

// The link has to be on a listed host, and the page must hold an href in double quotes with at
// least one more character after DownloadPDFFile. In the third case the first href has none, so
// the search goes on to the second. The address found is unescaped, "&amp;" to "&", and put after
// the link's origin, port included.
TEST(EntersoftPdfUrl, Table) {
    const std::string link = "https://entersoft.localhost:9/viewer/doc?id=1";
    struct Case {
        std::string link, page, out;
    } cases[] = {
        {link, R"(<a class="b" href="/api/DownloadPDFFile?id=7&amp;t=abc">PDF</a>)",
         "https://entersoft.localhost:9/api/DownloadPDFFile?id=7&t=abc"},
        {link, R"(<a href='/api/DownloadPDFFile?id=7'>PDF</a>)", NONE},
        {link, R"(<a href="/api/DownloadPDFFile">x</a><a href="/api/DownloadPDFFile/2">y</a>)",
         "https://entersoft.localhost:9/api/DownloadPDFFile/2"},
        {"https://www.entersoft.localhost/v", R"(href="/api/DownloadPDFFileX")",
         "https://www.entersoft.localhost/api/DownloadPDFFileX"},
        {"https://other.localhost/v", R"(href="/api/DownloadPDFFile?id=7")", NONE},
        {link, "", NONE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shown(entersoft_pdf_url(c.link, c.page, test_hosts())), c.out) << c.page;
}

// The two arguments must be in single quotes: a code of letters and digits, then a language of
// exactly two letters. Spaces and line breaks around them are allowed. A call that does not fit is
// passed over, so 'x','e' is skipped and 'Y2','EN' is used. Of the link only scheme and host
// survive.
TEST(PegasusPdfUrl, Table) {
    const std::string link = "https://pegasus.localhost/viewer/sub/page.php?x=1";
    struct Case {
        std::string page, out;
    } cases[] = {
        {"onclick=\"invoice_print_pdf( 'AbC123' ,\n 'el')\"",
         "https://pegasus.localhost/pegasus/einv07/invoice_print_pdf.php?auth_code=AbC123&lang=el"},
        {"invoice_print_pdf('AbC123','ell')", NONE},
        {"invoice_print_pdf('Ab-C','el')", NONE},
        {"invoice_print_pdf(\"AbC\",\"el\")", NONE},
        {"invoice_print_pdf('x','e') invoice_print_pdf('Y2','EN')",
         "https://pegasus.localhost/pegasus/einv07/invoice_print_pdf.php?auth_code=Y2&lang=EN"},
        {"", NONE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shown(pegasus_pdf_url(link, c.page, test_hosts())), c.out) << c.page;
    // The page would match, but the host is not listed, so the rule does not apply.
    EXPECT_EQ(
        shown(pegasus_pdf_url("https://other.localhost/v", "invoice_print_pdf('A','el')", test_hosts())),
        NONE);
}

// Either kind of quote will do, but some quote is needed, and the path must begin right after it.
// That is why "/sub/invoice_print.php" fails, and so does a query with nothing after the "?".
TEST(EskapPrintUrl, Table) {
    const std::string link = "https://www.eskap.localhost/view/inv?id=9";
    struct Case {
        std::string page, out;
    } cases[] = {
        {R"(window.open('/invoice_print.php?id=9&amp;k=z');)",
         "https://www.eskap.localhost/invoice_print.php?id=9&k=z"},
        {R"(<a href="/invoice_print.php?id=9">print</a>)",
         "https://www.eskap.localhost/invoice_print.php?id=9"},
        {R"(<a href="/invoice_print.php?">print</a>)", NONE},
        {R"(<a href="/sub/invoice_print.php?id=9">print</a>)", NONE},
        {R"(<a href=/invoice_print.php?id=9>print</a>)", NONE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shown(eskap_print_url(link, c.page, test_hosts())), c.out) << c.page;
    // Hosts are compared as a whole; one that only begins with a listed name is refused.
    EXPECT_EQ(shown(eskap_print_url("https://eskap.localhost.evil/v", R"('/invoice_print.php?id=1')",
                                    test_hosts())),
              NONE);
}

// Base64 of "%PDF-1.4 test" and of "hello world".
const std::string PDF_B64 = "JVBERi0xLjQgdGVzdA==";
// 13 bytes leave one over after four groups of three, so the Base64 ends in "==". The case without
// padding below depends on that.
const std::string PDF_BYTES = "%PDF-1.4 test";

// The body must be JSON, with white space allowed in front. Strings are searched at any depth, and
// one counts only if it decodes and the result begins with "%PDF": "hello world" decodes but is
// refused.
TEST(PdfFromJson, Table) {
    struct Case {
        std::string body, out;
    } cases[] = {
        {R"({"success":true,"data":")" + PDF_B64 + R"("})", PDF_BYTES},
        {"  \n[1, {\"a\": {\"b\": [\"x\", \"" + PDF_B64 + "\"]}}]", PDF_BYTES},
        {R"({"data":"JVBERi0xLjQgdGVz\ndA=="})", PDF_BYTES},  // characters outside the alphabet ignored
        {R"({"data":"JVBERi0xLjQgdGVzdA"})", NONE},           // missing padding does not decode
        {R"({"data":"JVBERi0"})", NONE},
        {R"({"data":"aGVsbG8gd29ybGQ="})", NONE},
        {"\xEF\xBB\xBF{\"data\":\"" + PDF_B64 + "\"}", NONE},  // byte-order mark first
        {"<html>" + PDF_B64, NONE},
        {"{not json " + PDF_B64, NONE},
        {"", NONE},
        {"{\"bad\":\"\xFF\xFE\",\"data\":\"" + PDF_B64 + "\"}", PDF_BYTES},  // invalid UTF-8 replaced
    };
    for (const auto& c : cases) EXPECT_EQ(shown(pdf_from_json(c.body)), c.out) << c.body;
}

// The second body writes "b" before "a". A parser that sorts its keys would have "b" last and
// return 1.2, so getting 1.1 shows that the written order is kept.
TEST(PdfFromJson, MembersAreVisitedFromTheLast) {
    // Two PDFs: the walk takes the last member first.
    std::string first = "JVBERi0xLjEgb25l";   // "%PDF-1.1 one"
    std::string second = "JVBERi0xLjIgdHdv";  // "%PDF-1.2 two"
    EXPECT_EQ(shown(pdf_from_json(R"({"a":")" + first + R"(","b":")" + second + R"("})")), "%PDF-1.2 two");
    // In the order written, whatever the key names.
    EXPECT_EQ(shown(pdf_from_json(R"({"b":")" + second + R"(","a":")" + first + R"("})")), "%PDF-1.1 one");
}

// Decimal 38 and hexadecimal 26 are both "&". An unknown name and a lone "&" stay as they are.
TEST(HtmlUnescape, References) {
    EXPECT_EQ(html_unescape("a&amp;b&#38;c&#x26;d&lt;&quot;&unknown;&"), "a&b&c&d<\"&unknown;&");
}

}  // namespace

namespace {

TEST(HostSettings, EnvironmentOverridesAreListsOfLowerCaseHosts) {
    ::setenv("KIVOTOS_ENTERSOFT_HOSTS", " A.localhost , www.A.localhost ,,", 1);
    ::setenv("KIVOTOS_AADE_HOST_SUFFIX", "AADE.localhost", 1);
    ::setenv("KIVOTOS_PACED_HOSTS", "", 1);  // empty: the default stays
    // Read while the variables are set. The result keeps its own values, so they can be removed
    // before the checks, and a failing one does not leave them behind for other tests.
    net::HostSettings s = net::host_settings();
    ::unsetenv("KIVOTOS_ENTERSOFT_HOSTS");
    ::unsetenv("KIVOTOS_AADE_HOST_SUFFIX");
    ::unsetenv("KIVOTOS_PACED_HOSTS");
    // Names are split at commas, trimmed and put in lower case, and the empty pieces after the
    // last name are dropped, which leaves two.
    EXPECT_EQ(s.entersoft_hosts, (std::vector<std::string>{"a.localhost", "www.a.localhost"}));
    EXPECT_EQ(s.aade_host_suffix, "aade.localhost");
    EXPECT_EQ(s.paced_hosts, net::default_host_settings().paced_hosts);
    // The environment is read again on each call, so the default is back once the variable is
    // gone.
    EXPECT_EQ(net::host_settings().aade_host_suffix, "aade.gr");
    // The overridden list really reaches the link rule: this host is known only from the variable.
    EXPECT_TRUE(entersoft_pdf_url("https://www.a.localhost/v", R"(href="/api/DownloadPDFFile?x")", s));
}

}  // namespace

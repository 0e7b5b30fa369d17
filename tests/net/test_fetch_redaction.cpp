// Redaction of addresses and error texts, host forms and the credential allow-list.
#include <gtest/gtest.h>

#include "net/guarded_fetch.hpp"
#include "net/url_parts.hpp"

using namespace kivotos::net;

namespace {

const std::string P28 = "/abcdefghijklmnopqrstuvwxyz0";   // 28 characters
const std::string P29 = "/abcdefghijklmnopqrstuvwxyz01";  // 29 characters

TEST(SafeUrl, Table) {
    ASSERT_EQ(P28.size(), 28u);
    struct Case {
        std::string in, out;
    } cases[] = {
        {"https://h.example" + P28, "https://h.example" + P28},
        {"https://h.example" + P29, "https://h.example" + P28 + "..."},
        {"https://h.example/a?token=secret", "https://h.example/a?..."},
        {"https://h.example" + P29 + "?t=1#frag", "https://h.example" + P28 + "...?..."},
        {"http://h.example:8080/x#fragment", "http://h.example:8080/x"},
        {"http://h.example", "http://h.example"},
        {"https://user:secret@h.example/a", "https://h.example/a"},
        {"http://user@/a?x", "<url>"},
        {"http://h.example/a?", "http://h.example/a"},
        {"http://[::1]:80/a", "http://[::1]:80/a"},
        {"http://[::1/a", "<url>"},
        {"not a link", "<url>"},
        {"/relative/path?x=1", "<url>"},
        {"mailto:someone@example.com", "<url>"},
        {"http:///nohost", "<url>"},
        {"", "<url>"},
        // Greek path: characters, not bytes, are counted.
        {"https://h.gr/" + std::string("αβγδεζηθικλμνξοπρστυφχψωαβγδε"),
         "https://h.gr/" + std::string("αβγδεζηθικλμνξοπρστυφχψωαβγ") + "..."},
    };
    for (const auto& c : cases) EXPECT_EQ(safe_url(c.in), c.out) << c.in;
}

TEST(SafeErr, Table) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"Couldn't connect to server - url: http://h.localhost:1/fd/0123456789abcdef0123456789:1?token=x",
         "Couldn't connect to server - url: http://h.localhost:1/fd/0123456789abcdef01234567...?..."},
        {"HTTPSConnectionPool(host='h', port=443): Max retries exceeded with url: "
         "/fd/0123456789abcdefABCDEF0123456789:7 (Caused by X)",
         "HTTPSConnectionPool(host='h', port=443): Max retries exceeded with url: "
         "/fd/0123456789abcdefABCDEF01... (Caused by X)"},
        {"Max retries exceeded with url:/short?token=abc", "Max retries exceeded with url:/short?..."},
        {"url:   /a" + P29.substr(1), "url:   /a" + P29.substr(1, 26) + "..."},
        {"('http://a.example/p?q=1', \"https://b.example/x?y\"), http://c.example/z?k,next",
         "('http://a.example/p?...', \"https://b.example/x?...\"), http://c.example/z?...,next"},
        // Any scheme, in any letter case, is an address.
        {"HTTP://upper.example/p?q and ftp://h.example/inv?key=1 and 1https://x.example/a?b",
         "HTTP://upper.example/p?... and ftp://h.example/inv?... and 1https://x.example/a?..."},
        {"no address here", "no address here"},
        {"url: not-a-path", "url: not-a-path"},
        {"http://", "<url>"},
    };
    for (const auto& c : cases) EXPECT_EQ(safe_err(c.in), c.out) << c.in;
}

// Redaction is final after one pass: whatever it leaves redacts to itself, also where
// a quoted path was cut in the middle of an address or a host holds a bracket.
TEST(SafeErr, OnePassIsFinal) {
    const std::string cases[] = {
        "url:/xxxxxxxxxxxxxxxxhttp://0lh[a]/bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb?key=s",
        "http://0lh[",
        "http://u@[a]@0lh[/p",
        "http://[]@[",
        "url: /a/https://h.example/" + P29 + "?t=1 url:/" + P29,
        "curl: (7) url:/b?c http://h.example" + P29 + P29,
        "xurl://host/path?q url:url:/p?q",
        "https://[::1]:8080" + P29 + "?q,https://h.example/\u0001/" + P29,
        "\"http://a.example/p?q\"'https://b.example'(http://c.example/p)",
    };
    for (const auto& text : cases) {
        const std::string once = safe_err(text);
        EXPECT_EQ(safe_err(once), once) << text;
        EXPECT_EQ(once.find("key=s"), std::string::npos) << once;
    }
    EXPECT_EQ(safe_err(cases[0]), "url:/xxxxxxxxxxxxxxxxhttp://0lh[...?...");
    EXPECT_EQ(safe_url("http://u@[a]@0lh[/p"), "<url>");
}

TEST(UrlHost, Table) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"https://MyData.AADE.gr/x", "mydata.aade.gr"},
        {"http://user:pw@Host.Example:8080/a", "host.example"},
        {"http://[::1]:8080/", "::1"},
        {"https://h.example?x", "h.example"},
        {"no host", ""},
        {"/path", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(url_host(c.in), c.out) << c.in;
}

TEST(AuthHeaders, OnlyTheSuffixAndItsSubHosts) {
    Credentials creds{{"aade-user-id", "u"}, {"Ocp-Apim-Subscription-Key", "k"}};
    struct Case {
        std::string url;
        bool gets;
    } cases[] = {
        {"https://aade.gr/x", true},
        {"https://mydatapi.aade.gr/myDATA/RequestDocs", true},
        {"https://WWW1.AADE.GR:443/x", true},
        {"https://fakeaade.gr/x", false},
        {"https://aade.gr.evil.example/x", false},
        {"https://user@evil.example/@aade.gr", false},
        {"https://evil.example/?h=aade.gr", false},
        {"not a link", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(auth_headers_for(c.url, creds, "aade.gr") == creds, c.gets) << c.url;
    for (const auto& c : cases) {
        if (!c.gets) {
            EXPECT_TRUE(auth_headers_for(c.url, creds, "aade.gr").empty()) << c.url;
        }
    }
}

TEST(ResolveUrl, RelativeAndAbsoluteReferences) {
    struct Case {
        std::string base, ref, out;
    } cases[] = {
        {"http://a.example/b/c?q", "/d", "http://a.example/d"},
        {"http://a.example/b/c?q", "d?x=1", "http://a.example/b/d?x=1"},
        {"http://a.example/b/c", "../d", "http://a.example/d"},
        {"http://a.example/b/c", "//other.example/e", "http://other.example/e"},
        {"http://a.example/b/c", "https://x.example/y", "https://x.example/y"},
        {"http://a.example/b/c?q", "?z", "http://a.example/b/c?z"},
        {"http://a.example", "x", "http://a.example/x"},
    };
    for (const auto& c : cases) EXPECT_EQ(resolve_url(c.base, c.ref), c.out) << c.base << " + " << c.ref;
}

TEST(FormEncode, DatesAndSpaces) {
    EXPECT_EQ(form_encode("01/02/2024"), "01%2F02%2F2024");
    EXPECT_EQ(form_encode("a b+c&d=é"), "a+b%2Bc%26d%3D%C3%A9");
    EXPECT_EQ(form_encode("AZaz09_.-~"), "AZaz09_.-~");
}

}  // namespace

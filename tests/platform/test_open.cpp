#include <gtest/gtest.h>

#include "platform/helpers.hpp"
#include "platform/platform.hpp"

namespace kivotos::platform {
namespace {

using namespace test_platform;

// A stand-in desktop handler on PATH that records the arguments it was given.
class OpenWithHandler : public ::testing::Test {
protected:
    TempFolder bin;
    std::filesystem::path out = bin.path() / "args.txt";
    ScopedEnv path{"PATH", bin.path().string() + ":/usr/bin:/bin"};
    ScopedEnv out_env{"KV_OPEN_OUT", out.string()};

    void SetUp() override {
        auto script = bin.path() / "xdg-open";
        std::ofstream(script) << "#!/bin/sh\n"
                                 "printf '%s\\n' \"$#\" \"$1\" > \"$KV_OPEN_OUT.tmp\"\n"
                                 "mv \"$KV_OPEN_OUT.tmp\" \"$KV_OPEN_OUT\"\n";
        std::filesystem::permissions(script, std::filesystem::perms(0755));
    }
};

TEST_F(OpenWithHandler, TargetArrivesAsOneUntouchedArgument) {
    struct Case {
        std::string target, seen;
    };
    auto pwned = bin.path() / "pwned";
    for (const Case& c : {
             Case{"/tmp/Πελάτης Α.Ε./2026-01/400001.pdf", "/tmp/Πελάτης Α.Ε./2026-01/400001.pdf"},
             Case{"https://x.localhost/v?a=1&b=$(touch " + pwned.string() + ")",
                  "https://x.localhost/v?a=1&b=$(touch " + pwned.string() + ")"},
             Case{"a'; touch " + pwned.string() + "; '", "a'; touch " + pwned.string() + "; '"},
             Case{"-h", "./-h"},
         }) {
        std::filesystem::remove(out);
        ASSERT_TRUE(open_with_default_handler(c.target)) << c.target;
        ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(out); })) << c.target;
        EXPECT_EQ(read_file(out), "1\n" + c.seen + "\n");
    }
    EXPECT_FALSE(std::filesystem::exists(pwned));
}

// Document links come from strangers: only web links reach the handler, and a web
// link reaches it as one text that a browser's command line cannot split.
TEST_F(OpenWithHandler, OnlyWebLinksAreOpenedAsLinks) {
    for (const std::string hostile :
         {"file:///etc/passwd", "\\\\host\\share\\x.exe", "C:\\Windows\\calc.exe", "ms-settings:privacy",
          "javascript:alert(1)", "/usr/bin/xterm", "x.localhost/inv?key=1", "https:/x.localhost/inv",
          "https://", "http://@:80/x", "https://\\\\host\\share", "smb://host/share",
          " https://x.localhost/"}) {
        EXPECT_FALSE(is_web_link(hostile)) << hostile;
        EXPECT_FALSE(open_web_link(hostile)) << hostile;
    }
    EXPECT_FALSE(std::filesystem::exists(out));

    EXPECT_TRUE(is_web_link("HTTPS://user@X.localhost:8443"));
    ASSERT_TRUE(open_web_link("https://x.localhost/a b?q=\"1\"&r=<2>"));
    ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(out); }));
    EXPECT_EQ(read_file(out), "1\nhttps://x.localhost/a%20b?q=%221%22&r=%3C2%3E\n");
}

TEST_F(OpenWithHandler, FailsWithoutAHandlerOrTarget) {
    EXPECT_FALSE(open_with_default_handler(""));
    ScopedEnv no_handler("PATH", "/nonexistent");
    EXPECT_FALSE(open_with_default_handler("/tmp"));
}

TEST(LocalAddress, TowardsHosts) {
    EXPECT_EQ(local_ipv4_towards("127.0.0.1"), "127.0.0.1");
    EXPECT_EQ(local_ipv4_towards("127.0.0.2"), "127.0.0.1");
    EXPECT_EQ(local_ipv4_towards("localhost"), "127.0.0.1");
    EXPECT_EQ(local_ipv4_towards("mydata.aade.localhost"), "127.0.0.1");
    EXPECT_EQ(local_ipv4_towards("Sim.LOCALHOST."), "127.0.0.1");
    EXPECT_EQ(local_ipv4_towards("localhost.example.invalid"), std::nullopt);
    EXPECT_EQ(local_ipv4_towards("no-such-host.invalid"), std::nullopt);
    EXPECT_EQ(local_ipv4_towards(""), std::nullopt);
    EXPECT_EQ(local_ipv4_towards("::1"), std::nullopt);  // no IPv4 address
}

}  // namespace
}  // namespace kivotos::platform

// The guarded fetch and plain GETs over real sockets against kivotos-sim.
#include <chrono>

#include <gtest/gtest.h>

#include "net/fetch_test_support.hpp"
#include "net/guarded_fetch.hpp"
#include "support/sim.hpp"

using namespace kivotos;
using namespace kivotos::net;
using kivotos::test::LogCatcher;
using kivotos::test::Sim;
using nlohmann::json;

namespace {

const Credentials CREDS{{"aade-user-id", "user-1"}, {"Ocp-Apim-Subscription-Key", "key-1"}};

json route(const std::string& host, const std::string& path, json answer) {
    answer["host"] = host;
    answer["path"] = path;
    return answer;
}

// A chain host/s0 -> s1 -> ... -> s<n> (200 "end").
json chain(const std::string& host, int redirects) {
    json routes = json::array();
    for (int i = 0; i < redirects; ++i)
        routes.push_back(route(host, "/s" + std::to_string(i),
                               {{"redirect", "http://" + host + ":{port}/s" + std::to_string(i + 1)}}));
    routes.push_back(route(host, "/s" + std::to_string(redirects), {{"body", "end"}}));
    return routes;
}

bool carried_credentials(const test::SimRequest& r) {
    return r.has_header("aade-user-id") && r.has_header("ocp-apim-subscription-key");
}

class FetchSim : public ::testing::Test {
protected:
    void start(json routes) {
        sim_ = Sim::start({{"routes", routes}});
        ASSERT_TRUE(sim_);
    }
    std::string url(const std::string& host, const std::string& path) const {
        return sim_->origin(host) + path;
    }
    FetchHooks hooks_with(std::chrono::milliseconds read = std::chrono::milliseconds(60000)) {
        FetchHooks hooks;
        hooks.local_address = [](const std::string&) { return std::optional<std::string>("127.0.0.1"); };
        hooks.timeouts.read = read;
        return hooks;
    }

    std::unique_ptr<Sim> sim_;
};

TEST_F(FetchSim, CredentialsOnlyOnAadeHopsOfAChain) {
    start({route("www1.aade.localhost", "/inv", {{"redirect", "http://prov.localhost:{port}/hop?t=secret"}}),
           route("prov.localhost", "/hop", {{"redirect", "http://www1.aade.localhost:{port}/final"}}),
           route("www1.aade.localhost", "/final", {{"body", "done"}})});
    FetchSession session(hooks_with(), test::sim_hosts());
    LogCatcher log;
    FetchResult result = session.get_with_creds(url("www1.aade.localhost", "/inv"), CREDS);
    ASSERT_TRUE(result.ok()) << result.error.text;
    EXPECT_EQ(result.response->status, 200);
    EXPECT_EQ(result.response->body, "done");

    auto requests = sim_->requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_TRUE(carried_credentials(requests[0]));
    EXPECT_EQ(requests[0].headers["aade-user-id"], "user-1");
    EXPECT_FALSE(requests[1].has_header("aade-user-id"));
    EXPECT_FALSE(requests[1].has_header("ocp-apim-subscription-key"));
    EXPECT_EQ(requests[1].host, "prov.localhost");
    EXPECT_TRUE(carried_credentials(requests[2]));
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"  Ανακατεύθυνση εκτός ΑΑΔΕ προς " + url("prov.localhost", "/hop") +
                                       "?... - ακολουθείται ΧΩΡΙΣ τα κλειδιά του πελάτη."});
}

TEST_F(FetchSim, SuffixItselfGetsCredentialsLookAlikeGetsNothing) {
    start({route("aade.localhost", "/a", {{"body", "a"}}), route("fakeaade.localhost", "/b", {{"body", "b"}}),
           route("aade.localhost.evil.localhost", "/c", {{"body", "c"}})});
    FetchSession session(hooks_with(), test::sim_hosts());
    LogCatcher log;
    for (auto [host, path] : {std::pair{"aade.localhost", "/a"}, std::pair{"fakeaade.localhost", "/b"},
                              std::pair{"aade.localhost.evil.localhost", "/c"}})
        ASSERT_TRUE(session.get_with_creds(url(host, path), CREDS).ok());
    auto requests = sim_->requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_TRUE(carried_credentials(requests[0]));
    EXPECT_FALSE(requests[1].has_header("aade-user-id"));
    EXPECT_FALSE(requests[1].has_header("ocp-apim-subscription-key"));
    EXPECT_FALSE(requests[2].has_header("aade-user-id"));
    EXPECT_TRUE(log.lines().empty());  // no redirect, no line
}

TEST_F(FetchSim, RedirectLimitFiveIsFollowedSixStops) {
    json routes = chain("five.aade.localhost", 5);
    for (auto& r : chain("six.aade.localhost", 6)) routes.push_back(r);
    start(routes);
    FetchSession session(hooks_with(), test::sim_hosts());
    LogCatcher log;

    FetchResult five = session.get_with_creds(url("five.aade.localhost", "/s0"), CREDS);
    ASSERT_TRUE(five.ok());
    EXPECT_EQ(five.response->status, 200);
    EXPECT_EQ(sim_->requests_to("five.aade.localhost").size(), 6u);
    EXPECT_TRUE(log.lines().empty());

    FetchResult six = session.get_with_creds(url("six.aade.localhost", "/s0"), CREDS);
    ASSERT_TRUE(six.ok());
    EXPECT_EQ(six.response->status, 302);
    auto requests = sim_->requests_to("six.aade.localhost");
    ASSERT_EQ(requests.size(), 6u);
    EXPECT_EQ(requests.back().path, "/s5");
    for (const auto& r : requests) EXPECT_TRUE(carried_credentials(r));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"  ΠΡΟΣΟΧΗ: πάνω από 5 ανακατευθύνσεις από " +
                                                    url("six.aade.localhost", "/s5") + " - σταμάτησε εδώ."});
}

TEST_F(FetchSim, LoopEndsAfterTheSixthCall) {
    start({route("loop.localhost", "/a", {{"redirect", "/b"}}),
           route("loop.localhost", "/b", {{"redirect", "a"}})});
    FetchSession session(hooks_with(), test::sim_hosts());
    LogCatcher log;
    FetchResult result = session.get_with_creds(url("loop.localhost", "/a"), CREDS);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.response->status, 302);
    EXPECT_EQ(sim_->requests().size(), 6u);
    // Credentials never went to the non-AADE host: every followed hop says so, and the
    // limit line names the last address.
    for (const auto& r : sim_->requests()) EXPECT_FALSE(r.has_header("aade-user-id"));
    ASSERT_EQ(log.lines().size(), 6u);
    EXPECT_EQ(log.lines()[0], "  Ανακατεύθυνση εκτός ΑΑΔΕ προς " + url("loop.localhost", "/b") +
                                  " - ακολουθείται ΧΩΡΙΣ τα κλειδιά του πελάτη.");
    EXPECT_EQ(log.lines()[1], "  Ανακατεύθυνση εκτός ΑΑΔΕ προς " + url("loop.localhost", "/a") +
                                  " - ακολουθείται ΧΩΡΙΣ τα κλειδιά του πελάτη.");
    EXPECT_EQ(log.lines()[5], "  ΠΡΟΣΟΧΗ: πάνω από 5 ανακατευθύνσεις από " + url("loop.localhost", "/b") +
                                  " - σταμάτησε εδώ.");
}

TEST_F(FetchSim, QueryOnEveryHopRelativeLocationNoCookies) {
    start({route("q.aade.localhost", "/dir/start",
                 {{"status", 301}, {"headers", {{"Location", "next"}, {"Set-Cookie", "s=1"}}}}),
           route("q.aade.localhost", "/dir/next", {{"body", "ok"}, {"headers", {{"X-Extra", "yes"}}}})});
    FetchSession session(hooks_with(), test::sim_hosts());
    RequestOptions options;
    options.query = {{"mark", "0"}, {"dateFrom", "01/02/2024"}};
    FetchResult result = session.get_with_creds(url("q.aade.localhost", "/dir/start"), CREDS, options);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.response->body, "ok");
    EXPECT_EQ(result.response->header("x-EXTRA").value_or(""), "yes");
    auto requests = sim_->requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& r : requests) {
        EXPECT_EQ(r.query, "mark=0&dateFrom=01%2F02%2F2024");
        EXPECT_FALSE(r.has_header("cookie"));
        EXPECT_FALSE(r.has_header("accept-encoding"));
    }
    EXPECT_EQ(requests[1].path, "/dir/next");
}

TEST_F(FetchSim, OnlyHttpAndHttpsAreRequested) {
    start({route("a.aade.localhost", "/f", {{"redirect", "file:///etc/passwd"}}),
           route("b.localhost", "/f", {{"redirect", "ftp://b.localhost/x"}})});
    FetchSession session(hooks_with(), test::sim_hosts());
    FetchResult guarded = session.get_with_creds(url("a.aade.localhost", "/f"), CREDS);
    ASSERT_FALSE(guarded.ok());
    EXPECT_EQ(guarded.error.kind, RequestErrorKind::other);
    EXPECT_NE(guarded.error.text.find("Refused"), std::string::npos);
    EXPECT_EQ(guarded.error.text.find("passwd"), std::string::npos);

    FetchResult plain = session.plain_get(url("b.localhost", "/f"));
    ASSERT_FALSE(plain.ok());
    EXPECT_EQ(plain.error.kind, RequestErrorKind::other);

    FetchResult direct = session.plain_get("data:application/pdf;base64,JVBERi0=");
    ASSERT_FALSE(direct.ok());
    EXPECT_EQ(direct.error.kind, RequestErrorKind::other);
    EXPECT_EQ(sim_->requests().size(), 2u);  // only the two http hops reached the simulator
}

TEST_F(FetchSim, PlainGetFollowsRedirectsAndReportsTheFinalAddress) {
    start({route("a.localhost", "/x", {{"redirect", "http://b.localhost:{port}/y"}}),
           route("b.localhost", "/y", {{"pdf_text", "MARK 1"}})});
    FetchSession session(hooks_with(), test::sim_hosts());
    FetchResult result = session.plain_get(url("a.localhost", "/x"));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.response->status, 200);
    EXPECT_EQ(result.response->url, url("b.localhost", "/y"));
    EXPECT_EQ(result.response->body.rfind("%PDF", 0), 0u);
    EXPECT_EQ(result.response->content_type(), "application/pdf");

    FetchResult unfollowed = session.plain_get(url("a.localhost", "/x"), {}, false);
    ASSERT_TRUE(unfollowed.ok());
    EXPECT_EQ(unfollowed.response->status, 302);
}

TEST_F(FetchSim, ConnectionFailureNamesTheAddressRedacted) {
    start(json::array());
    FetchSession session(hooks_with(), test::sim_hosts());
    int port = test::closed_port();
    std::string link =
        "http://down.localhost:" + std::to_string(port) + "/fd/0123456789abcdef0123456789:1?token=secret";
    FetchResult result = session.plain_get(link);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error.kind, RequestErrorKind::connection_failure);
    EXPECT_EQ(result.error.text.find("secret"), std::string::npos) << result.error.text;
    EXPECT_NE(result.error.text.find("http://down.localhost:" + std::to_string(port) +
                                     "/fd/0123456789abcdef01234567...?..."),
              std::string::npos)
        << result.error.text;
    EXPECT_EQ(safe_err(result.error.text), result.error.text);
}

TEST_F(FetchSim, FailedTlsHandshakeIsAConnectionFailure) {
    start({route("plain.localhost", "/doc", {{"body", "not over TLS"}})});
    FetchSession session(hooks_with(), test::sim_hosts());
    // The simulator speaks plain HTTP only: a TLS client gets no handshake from it.
    std::string link = url("plain.localhost", "/doc");
    ASSERT_EQ(link.rfind("http://", 0), 0u);
    link.insert(4, "s");
    FetchResult result = session.plain_get(link);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error.kind, RequestErrorKind::connection_failure) << result.error.text;
}

TEST_F(FetchSim, SlowAnswerIsAReadTimeoutNotAConnectionFailure) {
    start({route("slow.localhost", "/x", {{"body", "late"}, {"delay_ms", 2500}}),
           route("slow.localhost", "/ok", {{"body", "fine"}, {"delay_ms", 300}})});
    FetchSession session(hooks_with(std::chrono::milliseconds(700)), test::sim_hosts());
    // The limit also holds on a kept-alive connection.
    ASSERT_TRUE(session.plain_get(url("slow.localhost", "/ok")).ok());
    auto started = std::chrono::steady_clock::now();
    FetchResult result = session.plain_get(url("slow.localhost", "/x"));
    auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error.kind, RequestErrorKind::read_timeout);
    EXPECT_LT(took, std::chrono::milliseconds(2400));
    // A wait shorter than the limit is fine.
    FetchResult fine = session.plain_get(url("slow.localhost", "/ok"));
    ASSERT_TRUE(fine.ok()) << fine.error.text;
    EXPECT_EQ(fine.response->body, "fine");
}

TEST_F(FetchSim, BodyLargerThanTheCapFails) {
    start({route("big.localhost", "/x", {{"body", std::string(5000, 'x')}})});
    FetchSession session(hooks_with(), test::sim_hosts());
    RequestOptions options;
    options.max_body = 1000;
    FetchResult result = session.plain_get(url("big.localhost", "/x"), options);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error.kind, RequestErrorKind::too_large);
    EXPECT_NE(result.error.text.find("larger than 1000"), std::string::npos);
    options.max_body = 5000;
    EXPECT_TRUE(session.plain_get(url("big.localhost", "/x"), options).ok());
}

TEST_F(FetchSim, OneKeptAliveConnectionForManyRequests) {
    start({route("keep.localhost", "/x", {{"body", "small"}})});
    FetchSession session(hooks_with(), test::sim_hosts());
    auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(session.plain_get(url("keep.localhost", "/x")).ok());
    auto took =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    auto requests = sim_->requests();
    ASSERT_EQ(requests.size(), 100u);
    for (const auto& r : requests) EXPECT_EQ(r.remote_port, requests.front().remote_port);
    RecordProperty("hundred_requests_us", static_cast<int>(took.count()));
    EXPECT_LT(took, std::chrono::seconds(2));  // no per-request connection or Nagle stall
}

}  // namespace

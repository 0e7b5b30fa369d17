// Host admission, circuit breaker, cooldown file and pacing.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/dates.hpp"
#include "net/cooldown.hpp"
#include "net/cooldown_file.hpp"
#include "net/fetch_test_support.hpp"
#include "net/guarded_fetch.hpp"
#include "support/failing_read.hpp"
#include "support/sim.hpp"
#include "support/temp_dir.hpp"

using namespace kivotos;
using namespace kivotos::net;
using kivotos::test::LogCatcher;
using nlohmann::json;

namespace {

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A fixed local moment: 2025-03-04 10:15:00 (local time).
std::chrono::system_clock::time_point fixed_now() {
    std::tm tm{};
    tm.tm_year = 125;
    tm.tm_mon = 2;
    tm.tm_mday = 4;
    tm.tm_hour = 10;
    tm.tm_min = 15;
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

FetchHooks hooks_at(std::chrono::system_clock::time_point now, std::string address, int* lookups = nullptr) {
    FetchHooks hooks;
    hooks.wall_now = [now] { return now; };
    hooks.local_address = [address, lookups](const std::string&) -> std::optional<std::string> {
        if (lookups) ++*lookups;
        if (address.empty()) return std::nullopt;
        return address;
    };
    hooks.timeouts.connect = std::chrono::milliseconds(2000);
    return hooks;
}

const std::string TRIP_TAIL =
    " συνεχόμενες αποτυχίες σύνδεσης) - τα υπόλοιπα παραστατικά του παραλείπονται σε αυτό το τρέξιμο και "
    "μένουν εκκρεμή. ";

// One document's requests as the download stage makes them: admission, pacing, a GET,
// and the breaker report for the link's host.
bool fetch_document(FetchSession& session, const std::string& link) {
    std::string host = url_host(link);
    if (!session.admit(host)) return false;
    session.pace(host);
    FetchResult result = session.plain_get(link);
    if (result.connection_failed())
        session.report_connection_failure(host);
    else if (result.ok())
        session.report_answer(host);
    return result.ok();
}

TEST(Breaker, OnlyConsecutiveConnectionFailuresTripAndTheSummaryCountsSkips) {
    auto sim = test::Sim::start({{"routes", json::array({{{"host", "flaky.localhost"}, {"status", 500}}})}});
    ASSERT_TRUE(sim);
    test::TempDir dir("breaker");
    FetchSession session(hooks_at(fixed_now(), "10.0.0.7"), test::sim_hosts());
    session.set_cooldown_path(dir.path() / std::string(COOLDOWN_FILE));
    const std::string down = "http://flaky.localhost:" + std::to_string(test::closed_port()) + "/doc?t=1";
    const std::string answers = sim->origin("flaky.localhost") + "/doc";
    LogCatcher log;

    EXPECT_FALSE(fetch_document(session, down));
    EXPECT_FALSE(fetch_document(session, down));
    EXPECT_EQ(session.failure_count("flaky.localhost"), 2);
    EXPECT_TRUE(fetch_document(session, answers));  // a 500 is an answer
    EXPECT_EQ(session.failure_count("flaky.localhost"), 0);
    EXPECT_FALSE(fetch_document(session, down));
    EXPECT_FALSE(fetch_document(session, down));
    EXPECT_FALSE(session.is_tripped("flaky.localhost"));
    EXPECT_TRUE(log.lines().empty());

    EXPECT_FALSE(fetch_document(session, down));
    EXPECT_TRUE(session.is_tripped("flaky.localhost"));
    ASSERT_EQ(log.lines().size(), 1u);
    std::string until = local_iso_seconds(fixed_now() + std::chrono::minutes(30));
    EXPECT_EQ(log.lines()[0], "    ΠΡΟΣΟΧΗ: ο διακομιστής flaky.localhost δεν απαντά (3" + TRIP_TAIL +
                                  "Ξαναδοκιμάζονται μετά τις " + until.substr(11, 5) +
                                  " (ή αμέσως από άλλο δίκτυο).");

    // Further documents of the host: refused without a request and without a line.
    sim->clear_requests();
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(fetch_document(session, answers));
    EXPECT_TRUE(sim->requests().empty());
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(session.skipped_count("flaky.localhost"), 4);

    // Another tripped host sorts before it in the summary.
    for (int i = 0; i < 3; ++i) session.report_connection_failure("alpha.localhost");
    EXPECT_FALSE(session.admit("alpha.localhost"));
    LogCatcher summary;
    session.breaker_summary();
    EXPECT_EQ(summary.lines(),
              (std::vector<std::string>{"Παραλείφθηκαν 1 παραστατικά του alpha.localhost επειδή δεν "
                                        "απαντούσε ή μας είχε αποκλείσει - μένουν "
                                        "εκκρεμή για το επόμενο τρέξιμο.",
                                        "Παραλείφθηκαν 4 παραστατικά του flaky.localhost επειδή δεν "
                                        "απαντούσε ή μας είχε αποκλείσει - μένουν "
                                        "εκκρεμή για το επόμενο τρέξιμο."}));

    // The pause was written under host|address.
    json file = json::parse(read_file(dir.path() / std::string(COOLDOWN_FILE)));
    EXPECT_EQ(file["flaky.localhost|10.0.0.7"], until);
}

TEST(Breaker, ReadTimeoutsNeverTrip) {
    auto sim = test::Sim::start(
        {{"routes", json::array({{{"host", "slow.localhost"}, {"body", "x"}, {"delay_ms", 1500}}})}});
    ASSERT_TRUE(sim);
    FetchHooks hooks = hooks_at(fixed_now(), "10.0.0.7");
    hooks.timeouts.read = std::chrono::milliseconds(300);
    FetchSession session(hooks, test::sim_hosts());
    for (int i = 0; i < BREAKER_TRIP_AFTER; ++i) {
        FetchResult result = session.plain_get(sim->origin("slow.localhost") + "/x");
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error.kind, RequestErrorKind::read_timeout);
        if (result.connection_failed()) session.report_connection_failure("slow.localhost");
    }
    EXPECT_FALSE(session.is_tripped("slow.localhost"));
    EXPECT_TRUE(session.admit("slow.localhost"));
}

TEST(Breaker, TripWithoutCooldownLocationSaysNextRun) {
    FetchSession session(hooks_at(fixed_now(), "10.0.0.7"), test::sim_hosts());
    LogCatcher log;
    for (int i = 0; i < 3; ++i) session.report_connection_failure("x.localhost");
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "    ΠΡΟΣΟΧΗ: ο διακομιστής x.localhost δεν απαντά (3" + TRIP_TAIL +
                                  "Ξαναδοκιμάζονται στο επόμενο.");
    EXPECT_FALSE(session.host_cooldown_until("x.localhost"));
    // A fourth failure is counted but logs nothing more.
    session.report_connection_failure("x.localhost");
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST(Cooldown, PauseBindsToTheLocalAddressAndIsAnnouncedOnce) {
    test::TempDir dir("cooldown");
    auto path = dir.path() / std::string(COOLDOWN_FILE);
    int lookups = 0;
    {
        FetchSession office(hooks_at(fixed_now(), "192.168.1.20", &lookups), test::sim_hosts());
        office.set_cooldown_path(path);
        for (int i = 0; i < 3; ++i) office.report_connection_failure("prov.localhost");
        EXPECT_EQ(office.cooldown_key("prov.localhost"), "prov.localhost|192.168.1.20");
    }
    EXPECT_EQ(lookups, 1);  // worked out once per host per run

    // Next run, same network, ten minutes later: paused, announced once.
    FetchSession again(hooks_at(fixed_now() + std::chrono::minutes(10), "192.168.1.20"), test::sim_hosts());
    again.set_cooldown_path(path);
    LogCatcher log;
    EXPECT_FALSE(again.admit("prov.localhost"));
    EXPECT_FALSE(again.admit("prov.localhost"));
    EXPECT_FALSE(again.admit("prov.localhost"));
    EXPECT_EQ(again.skipped_count("prov.localhost"), 3);
    std::string until = local_iso_seconds(fixed_now() + std::chrono::minutes(30));
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{
                  "    ΠΑΥΣΗ: ο διακομιστής prov.localhost μας απέκλεισε πρόσφατα - τα παραστατικά "
                  "του παραλείπονται μέχρι τις " +
                  until.substr(11, 5) +
                  " και μένουν εκκρεμή. Ξαναδοκίμασε μετά, ή αμέσως από άλλο δίκτυο (π.χ. hotspot "
                  "κινητού)."});

    // From a phone's hotspot (another local address) the host is not paused.
    FetchSession hotspot(hooks_at(fixed_now() + std::chrono::minutes(10), "172.20.10.2"), test::sim_hosts());
    hotspot.set_cooldown_path(path);
    EXPECT_TRUE(hotspot.admit("prov.localhost"));

    // After the pause has ended the host is admitted again.
    FetchSession later(hooks_at(fixed_now() + std::chrono::minutes(31), "192.168.1.20"), test::sim_hosts());
    later.set_cooldown_path(path);
    EXPECT_TRUE(later.admit("prov.localhost"));

    // Without a cooldown location pauses are not honoured.
    FetchSession unset(hooks_at(fixed_now() + std::chrono::minutes(10), "192.168.1.20"), test::sim_hosts());
    EXPECT_TRUE(unset.admit("prov.localhost"));
}

TEST(Cooldown, UnknownAddressGivesQuestionMark) {
    FetchSession session(hooks_at(fixed_now(), ""), test::sim_hosts());
    EXPECT_EQ(session.cooldown_key("h.localhost"), "h.localhost|?");
}

TEST(Cooldown, WriteDropsExpiredAndNonTextMembersAndKeepsTheFormat) {
    test::TempDir dir("cooldown");
    auto path = dir.path() / std::string(COOLDOWN_FILE);
    std::string future = local_iso_seconds(fixed_now() + std::chrono::minutes(5));
    std::string past = local_iso_seconds(fixed_now() - std::chrono::minutes(5));
    test::write_text_file(
        path,
        json{{"old.gr|1.2.3.4", past}, {"ελληνικό.gr|1.2.3.4", future}, {"num|1", 5}, {"obj|1", {{"a", 1}}}}
            .dump());
    FetchSession session(hooks_at(fixed_now(), "10.1.1.1"), test::sim_hosts());
    session.set_cooldown_path(path);
    auto until = session.note_host_blocked("new.localhost");
    ASSERT_TRUE(until);
    std::string text = read_file(path);
    json written = json::parse(text);
    EXPECT_EQ(written.size(), 2u);
    EXPECT_EQ(written["ελληνικό.gr|1.2.3.4"], future);
    EXPECT_EQ(written["new.localhost|10.1.1.1"], *until);
    EXPECT_NE(text.find("\n \"ελληνικό.gr|1.2.3.4\": "), std::string::npos)
        << text;  // one-space indent, UTF-8 as is
    EXPECT_EQ(until->size(), 19u);
    EXPECT_EQ((*until)[10], 'T');
}

TEST(Cooldown, UnreadableFilesActAsEmptyAndUnwritableKeepsThePauseInMemory) {
    for (std::string content : {"not json", "[1,2]", "\"text\"", ""})
        EXPECT_TRUE(parse_cooldown_text(content).empty());
    test::TempDir dir("cooldown");
    auto missing_folder = dir.path() / "no" / "such" / std::string(COOLDOWN_FILE);
    FetchSession session(hooks_at(fixed_now(), "10.1.1.1"), test::sim_hosts());
    session.set_cooldown_path(missing_folder);
    ASSERT_TRUE(session.note_host_blocked("h.localhost"));
    EXPECT_FALSE(std::filesystem::exists(missing_folder));
    EXPECT_TRUE(session.host_cooldown_until("h.localhost"));
    EXPECT_FALSE(session.admit("h.localhost"));
}

// A cooldown file that opens but cannot be read: its pauses are unknown this run, it is
// said once, and it is never written back (from an empty start it would lose the other
// hosts' pauses); a pause of this run still holds in memory.
TEST(Cooldown, AFileThatCannotBeReadIsSaidOnceAndNeverWritten) {
    test::TempDir dir("cooldown");
    EXPECT_TRUE(read_cooldown_file(dir.path() / "missing.json").value().empty());
    const auto path = test::make_failing_read_file(dir.path() / std::string(COOLDOWN_FILE));
    const auto read = read_cooldown_file(path);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.code(), std::errc::io_error);

    FetchSession session(hooks_at(fixed_now(), "10.1.1.1"), test::sim_hosts());
    session.set_cooldown_path(path);
    LogCatcher log;
    EXPECT_TRUE(session.admit("h.localhost"));
    ASSERT_TRUE(session.note_host_blocked("h.localhost"));
    EXPECT_FALSE(session.admit("h.localhost"));
    ASSERT_FALSE(log.lines().empty());
    EXPECT_EQ(log.lines()[0],
              "    Προειδοποίηση: το .kivotos_cooldown.json δεν διαβάστηκε (Input/output error) - "
              "οι παύσεις που έχει δεν ισχύουν σε αυτό το τρέξιμο και δεν ξαναγράφεται.");
    EXPECT_EQ(std::count_if(
                  log.lines().begin(), log.lines().end(),
                  [](const std::string& line) { return line.find("Προειδοποίηση") != std::string::npos; }),
              1);
    EXPECT_TRUE(test::is_failing_read_file(path));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / (std::string(COOLDOWN_FILE) + ".tmp")));
}

TEST(Cooldown, LocalDateTimeForms) {
    struct Case {
        std::string in;
        std::optional<std::string> out;
    } cases[] = {
        {"2025-03-04T10:45:00", "2025-03-04T10:45:00.000000"},
        {"2025-03-04 10:45", "2025-03-04T10:45:00.000000"},
        {"2025-03-04", "2025-03-04T00:00:00.000000"},
        {"2025-03-04T10:45:00.5", "2025-03-04T10:45:00.500000"},
        {"2025-03-04T10:45:00+02:00", std::nullopt},
        {"2025-03-04T10:45:00Z", std::nullopt},
        {"2025-02-30T10:45:00", std::nullopt},
        {"2025-03-04T24:00:00", std::nullopt},
        {"soon", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(comparable_local_datetime(c.in), c.out) << c.in;
}

TEST(Pacing, WaitsOnlyForWhatRemainsPerFullHostName) {
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    std::vector<std::chrono::milliseconds> sleeps;
    FetchHooks hooks;
    hooks.monotonic_now = [&] { return now; };
    hooks.sleep = [&](std::chrono::steady_clock::duration d) {
        sleeps.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(d));
        now += d;
    };
    FetchSession session(hooks, test::sim_hosts());

    session.pace("a.paced.localhost");  // first start: no wait
    session.pace("b.paced.localhost");  // another sub-host: its own clock
    session.pace("other.localhost");    // not paced
    session.pace("other.localhost");
    EXPECT_TRUE(sleeps.empty());

    now += std::chrono::milliseconds(1000);
    session.pace("a.paced.localhost");
    ASSERT_EQ(sleeps.size(), 1u);
    EXPECT_EQ(sleeps[0], std::chrono::milliseconds(500));

    now += std::chrono::milliseconds(2000);
    session.pace("a.paced.localhost");  // more than 1.5 s since the last start
    session.pace("entersoft.localhost");
    EXPECT_EQ(sleeps.size(), 1u);
    session.pace("entersoft.localhost");
    ASSERT_EQ(sleeps.size(), 2u);
    EXPECT_EQ(sleeps[1], std::chrono::milliseconds(1500));
    EXPECT_TRUE(session.is_paced("paced.localhost"));
    EXPECT_FALSE(session.is_paced("xpaced.localhost"));
}

}  // namespace

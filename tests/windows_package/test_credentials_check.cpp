// The credentials check of the Windows package, under Wine, against kivotos-sim: the
// credentials come on standard input, as the window hands them over, and the three
// answers come back as its event; the key is in no output of the program.
#include <nlohmann/json.hpp>

#include "windows_package/package_checks.hpp"

namespace kivotos::test {
namespace {

using nlohmann::json;

constexpr const char* KEY = "wine-typed-key-Κλειδί-77";

std::string input(const std::string& user, const std::string& key, const std::string& entity = {}) {
    return json({{"aade_user_id", user}, {"subscription_key", key}, {"entity_vat_number", entity}}).dump();
}

json answer_of(const RunResult& r) {
    for (const auto& line : r.event_lines()) {
        auto event = json::parse(line, nullptr, false);
        if (event.is_object() && event["event"] == "credentials_check") return event;
    }
    return json::object();
}

TEST_F(WindowsPackage, CredentialsCheckAnswersAcceptedRefusedUnreachable) {
    sim = Sim::start(
        {{"mydata",
          {{"accounts",
            json::array({{{"user_id", "u1"}, {"subscription_key", KEY}, {"documents", json::array()}}})},
           {"offices", json::array({{{"user_id", "office"},
                                     {"subscription_key", "ok"},
                                     {"authorised", json::array({"094000024"})}}})}}}});
    ASSERT_TRUE(sim);
    const std::vector<std::string> args = {"--check-credentials", "--json-events"};

    auto accepted = run_program(args, std::chrono::minutes(2), {}, input("u1", KEY));
    ASSERT_FALSE(accepted.timed_out);
    EXPECT_EQ(accepted.status, 0) << accepted.out << accepted.err;
    EXPECT_EQ(answer_of(accepted)["answer"], "accepted") << accepted.out << accepted.err;
    EXPECT_EQ(accepted.last_log_message(), "Έλεγχος σύνδεσης: το myDATA δέχτηκε τα στοιχεία.");
    const auto asked = sim->requests_to(SIM_MYDATA_HOST);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].headers.at("ocp-apim-subscription-key"), KEY);

    auto refused = run_program(args, std::chrono::minutes(2), {}, input("u1", "wrong"));
    EXPECT_EQ(answer_of(refused)["answer"], "refused") << refused.out << refused.err;
    EXPECT_EQ(answer_of(refused)["status"], 401);
    auto not_authorised = run_program(args, std::chrono::minutes(2), {}, input("office", "ok", "094000036"));
    EXPECT_EQ(answer_of(not_authorised)["answer"], "refused") << not_authorised.out;
    EXPECT_EQ(answer_of(not_authorised)["status"], 403);

    auto unreachable =
        run_program(args, std::chrono::minutes(2),
                    {{"KIVOTOS_MYDATA_PROD",
                      "http://mydata.aade.localhost:" + std::to_string(closed_port()) + "/myDATA"}},
                    input("u1", KEY));
    EXPECT_EQ(answer_of(unreachable)["answer"], "unreachable") << unreachable.out << unreachable.err;
    EXPECT_EQ(answer_of(unreachable)["cause"], "network");

    for (const RunResult* r : {&accepted, &refused, &not_authorised, &unreachable}) {
        EXPECT_EQ(r->out.find(KEY), std::string::npos) << r->out;
        EXPECT_EQ(r->err.find(KEY), std::string::npos) << r->err;
    }
}

}  // namespace
}  // namespace kivotos::test

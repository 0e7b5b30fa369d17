#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "office/key_store_fixture.hpp"
#include "office/office_credential.hpp"
#include "office/registry.hpp"
#include "platform/platform.hpp"
#include "support/log_lines.hpp"
#include "support/temp_dir.hpp"

namespace kivotos::office {
namespace {

using test::LogCatcher;
using test::TempDir;

class OfficeKeys : public test::PrivateKeyStore {};

TEST_F(OfficeKeys, FileRoundTripsAndTheWorkersGetThePlainKey) {
    const auto secret = platform::protect_text("office-key");
    ASSERT_TRUE(secret);
    const auto path = dir_ / "office.json";
    ASSERT_TRUE(save_office_file(path, {"office-user", *secret, "800000002"}));
    EXPECT_EQ(nlohmann::json::parse(dir_.read("office.json")),
              nlohmann::json(
                  {{"aade_user_id", "office-user"}, {"subscription_key", *secret}, {"afm", "800000002"}}));
    // Written as given: nothing of the plain key reaches the file.
    EXPECT_EQ(dir_.read("office.json").find("office-key"), std::string::npos);

    auto stored = read_office_file(path);
    ASSERT_TRUE(stored.ok()) << stored.error();
    ASSERT_TRUE(stored->has_value());
    EXPECT_EQ((*stored)->subscription_key, *secret);

    LogCatcher log;
    auto office = load_office_credential(dir_ / "clients.csv");
    ASSERT_TRUE(office);
    EXPECT_EQ(office->aade_user_id, "office-user");
    EXPECT_EQ(office->subscription_key, "office-key");
    EXPECT_EQ(office->afm, "800000002");
    EXPECT_TRUE(log.lines().empty());

    // A hand-written plain key is accepted as it stands.
    dir_.write("office.json", R"({"aade_user_id": " u ", "subscription_key": " plain "})");
    office = load_office_credential(dir_ / "clients.csv");
    ASSERT_TRUE(office);
    EXPECT_EQ(office->aade_user_id, "u");
    EXPECT_EQ(office->subscription_key, "plain");
    EXPECT_EQ(office->afm, "");
}

TEST_F(OfficeKeys, MissingFileIsNoOfficeAndABadOneIsOneLineThatNeverShowsTheKey) {
    LogCatcher log;
    EXPECT_FALSE(load_office_credential(dir_ / "clients.csv"));
    EXPECT_TRUE(log.lines().empty());
    auto missing = read_office_file(dir_ / "office.json");
    ASSERT_TRUE(missing.ok());
    EXPECT_FALSE(missing->has_value());

    const std::vector<std::pair<std::string, std::string>> bad = {
        {"not JSON", R"({"aade_user_id": "u", "subscription_key": "SECRET)"},
        {"an array", R"(["u", "SECRET"])"},
        {"key not text", R"({"aade_user_id": "u", "subscription_key": 5, "x": "SECRET"})"},
        {"no user id", R"({"aade_user_id": "", "subscription_key": "SECRET"})"},
        {"key protected elsewhere", R"({"aade_user_id": "u", "subscription_key": "sbox:SECRETAAAA"})"},
    };
    for (const auto& [what, text] : bad) {
        SCOPED_TRACE(what);
        dir_.write("office.json", text);
        LogCatcher caught;
        EXPECT_FALSE(load_office_credential(dir_ / "clients.csv"));
        ASSERT_EQ(caught.lines().size(), 1u);
        EXPECT_NE(caught.lines()[0].find("office.json"), std::string::npos) << caught.lines()[0];
        EXPECT_EQ(caught.lines()[0].find("SECRET"), std::string::npos) << caught.lines()[0];
        EXPECT_EQ(dir_.read("office.json"), text);  // never repaired behind the user's back
    }
}

TEST(OfficeClients, EmptyUserIdWithAValidAfmIsServedThroughTheOfficeOthersAsBefore) {
    TempDir dir;
    const auto path =
        dir.write("clients.csv",
                  "client_folder_name,afm,aade_user_id,subscription_key,start_date,output_folder\r\n"
                  "Own,094000012,u1,k1,,\r\n"
                  "Served, 094000024 ,,,,\r\n"
                  "Served with stale key,094000036,,old-key,,\r\n"
                  "Bad afm,123456789,,,,\r\n"
                  "No afm,,,,,\r\n"
                  "Template,094000048,REPLACE_WITH_ID,,,\r\n");
    const OfficeCredential office{"office-user", "office-key", "800000002"};
    LogCatcher log;
    auto clients = load_clients(path, &office);
    ASSERT_TRUE(clients.ok());
    ASSERT_EQ(clients->size(), 3u);
    const auto& own = (*clients)[0];
    EXPECT_FALSE(own.via_office);
    EXPECT_EQ(own.aade_user_id, "u1");
    EXPECT_EQ(entity_vat_number(own), "");
    for (std::size_t i : {1u, 2u}) {
        const auto& served = (*clients)[i];
        EXPECT_TRUE(served.via_office);
        EXPECT_EQ(served.aade_user_id, "office-user");
        EXPECT_EQ(served.subscription_key, "office-key");
    }
    EXPECT_EQ(entity_vat_number((*clients)[1]), "094000024");
    EXPECT_EQ(
        log.lines(),
        (std::vector<std::string>{
            "Skipping client 'Bad afm': no API credentials of its own, and its ΑΦΜ '123456789' fails the "
            "check digit, so the office's access cannot serve it.",
            "Skipping client 'No afm': no API credentials of its own, and its ΑΦΜ '' fails the check digit, "
            "so the office's access cannot serve it.",
            "Skipping client 'Template': API credentials not set yet.",
        }));

    // Without office access the same registry is read exactly as before.
    LogCatcher without;
    auto plain = load_clients(path);
    ASSERT_TRUE(plain.ok());
    ASSERT_EQ(plain->size(), 1u);
    EXPECT_EQ(without.lines().size(), 5u);
    for (const auto& line : without.lines())
        EXPECT_TRUE(line.ends_with("': API credentials not set yet.")) << line;
}

}  // namespace
}  // namespace kivotos::office

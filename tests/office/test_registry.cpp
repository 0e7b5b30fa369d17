#include <gtest/gtest.h>

#include <cstdlib>

#include "common/output.hpp"
#include "common/strings.hpp"
#include "office/app_folder.hpp"
#include "office/key_store_fixture.hpp"
#include "office/registry.hpp"
#include "platform/platform.hpp"
#include "support/log_lines.hpp"
#include "support/temp_dir.hpp"

namespace kivotos::office {
namespace {

using test::LogCatcher;
using test::TempDir;

TEST(LoadClients, ReadsByHeaderNamesTrimsAndSkipsRowsWithoutCredentials) {
    TempDir dir;
    const auto path = dir.write("clients.csv",
                                "\xEF\xBB\xBF"
                                "extra,output_folder,aade_user_id,client_folder_name,afm,subscription_key\r\n"
                                "x,, user1 , Πελάτης Α ,094014201,key1\r\n"
                                "x,,REPLACE_WITH_USER_ID,Template,,\r\n"
                                "x,,,Empty id,,key\r\n"
                                "x,,myREPLACE_WITHx,Marker inside,,key\r\n"
                                "x,,user2,\"Β, ΑΕ\"\n"
                                "\n");
    LogCatcher log;
    auto clients = load_clients(path);
    ASSERT_TRUE(clients.ok()) << clients.error();
    ASSERT_EQ(clients->size(), 2u);
    EXPECT_EQ((*clients)[0].client_folder_name, "Πελάτης Α");
    EXPECT_EQ((*clients)[0].aade_user_id, "user1");
    EXPECT_EQ((*clients)[0].subscription_key, "key1");
    EXPECT_EQ((*clients)[0].afm, "094014201");
    EXPECT_EQ((*clients)[1].client_folder_name, "Β, ΑΕ");
    EXPECT_EQ((*clients)[1].subscription_key, "");  // short row: missing values are empty
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "Skipping client 'Template': API credentials not set yet.",
                               "Skipping client 'Empty id': API credentials not set yet.",
                               "Skipping client 'Marker inside': API credentials not set yet.",
                           }));
}

TEST(LoadClients, HeaderOnlyRegistryHasNoClients) {
    TempDir dir;
    auto clients = load_clients(dir.write("clients.csv",
                                          "client_folder_name,afm,aade_user_id,subscription_key,"
                                          "start_date,output_folder\r\n"));
    ASSERT_TRUE(clients.ok());
    EXPECT_TRUE(clients->empty());
}

TEST(LoadClients, TextThatIsNotUtf8IsAnErrorNamingTheFile) {
    TempDir dir;
    const auto path = dir.write("clients.csv", "client_folder_name,aade_user_id\r\nP\xe1\xed\xe1,u\r\n");
    auto clients = load_clients(path);
    ASSERT_FALSE(clients.ok());
    EXPECT_NE(clients.error().find(path.string()), std::string::npos) << clients.error();
    EXPECT_NE(clients.error().find("UTF-8"), std::string::npos) << clients.error();
}

TEST(LoadClients, MissingFileIsAnError) {
    TempDir dir;
    EXPECT_FALSE(load_clients(dir / "nope.csv").ok());
}

class ProtectedKeys : public test::PrivateKeyStore {};

TEST_F(ProtectedKeys, ProtectedKeyIsUnprotectedAndPlainKeyKept) {
    const auto secret = platform::protect_text("the-real-key");
    ASSERT_TRUE(secret.has_value());
    ASSERT_TRUE(platform::is_protected_text(*secret));
    const auto path = dir_.write("clients.csv",
                                 "client_folder_name,aade_user_id,subscription_key\r\n"
                                 "A,u1," +
                                     *secret + "\r\nB,u2,plain-key\r\n");
    auto clients = load_clients(path);
    ASSERT_TRUE(clients.ok());
    ASSERT_EQ(clients->size(), 2u);
    EXPECT_EQ((*clients)[0].subscription_key, "the-real-key");
    EXPECT_EQ((*clients)[1].subscription_key, "plain-key");
    EXPECT_EQ((*clients)[0].aade_user_id, "u1");
    // The raw reader keeps the stored form for the window to write back.
    EXPECT_EQ((*read_registry(path))[0].subscription_key, *secret);
}

TEST_F(ProtectedKeys, KeyThatCannotBeUnprotectedMakesOnlyThatClientUnusable) {
    const auto path = dir_.write("clients.csv",
                                 "client_folder_name,aade_user_id,subscription_key\r\n"
                                 "Ξένος,u1,sbox:AAAAbroken\r\nB,u2,plain\r\n");
    LogCatcher log;
    auto clients = load_clients(path);
    ASSERT_TRUE(clients.ok());
    ASSERT_EQ(clients->size(), 1u);
    EXPECT_EQ((*clients)[0].client_folder_name, "B");
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.lines()[0].starts_with("Skipping client 'Ξένος': ")) << log.lines()[0];
    EXPECT_EQ(log.lines()[0].find("AAAAbroken"), std::string::npos);  // the stored key is never logged
}

TEST(Registry, SavedRegistryReadsBackWithBomCrLfAndQuoting) {
    TempDir dir;
    const std::vector<ClientRecord> records = {{"Α, \"Β\"", "094014201", "u", "sbox:x", "01/06/2026", ""},
                                               {"C", "", "", "", "", "/out"}};
    ASSERT_TRUE(save_registry(dir / "clients.csv", records));
    const std::string text = dir.read("clients.csv");
    EXPECT_TRUE(
        text.starts_with("\xEF\xBB\xBF"
                         "client_folder_name,afm,aade_user_id,subscription_key,start_date,"
                         "output_folder\r\n\"Α, \"\"Β\"\"\",094014201,"));
    EXPECT_FALSE(std::filesystem::exists(dir / "clients.csv.tmp"));
    auto back = read_registry(dir / "clients.csv");
    ASSERT_TRUE(back.ok());
    ASSERT_EQ(back->size(), 2u);
    EXPECT_EQ((*back)[0].client_folder_name, "Α, \"Β\"");
    EXPECT_EQ((*back)[1].output_folder, "/out");
}

struct AfmCase {
    const char* text;
    bool valid;
};
class ValidAfm : public ::testing::TestWithParam<AfmCase> {};
TEST_P(ValidAfm, ChecksLengthDigitsAndCheckDigit) {
    EXPECT_EQ(valid_afm(GetParam().text), GetParam().valid);
}
INSTANTIATE_TEST_SUITE_P(Table, ValidAfm,
                         ::testing::Values(AfmCase{"000000000", true}, AfmCase{"123456789", false},
                                           AfmCase{"123456783", true}, AfmCase{"094014201", true},
                                           AfmCase{" 094014201 ", true}, AfmCase{"094014202", false},
                                           AfmCase{"12345678", false}, AfmCase{"1234567890", false},
                                           AfmCase{"12345678a", false}, AfmCase{"", false},
                                           AfmCase{"１２３４５６７８３", false}));

struct SinceCase {
    const char* start_date;
    const char* expected;
    bool warns;
};
class ClientSinceDate : public ::testing::TestWithParam<SinceCase> {};
TEST_P(ClientSinceDate, ReadsTheFourFormsOrFallsBackWithAWarning) {
    ClientRecord r;
    r.client_folder_name = "Πελάτης";
    r.start_date = GetParam().start_date;
    LogCatcher log;
    EXPECT_EQ(client_since_date(r, "2026-01-01"), GetParam().expected);
    if (GetParam().warns) {
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0], "  Warning: invalid start_date '" + trim(GetParam().start_date) +
                                      "' for Πελάτης - using default 2026-01-01.");
    } else {
        EXPECT_TRUE(log.lines().empty());
    }
}
INSTANTIATE_TEST_SUITE_P(Table, ClientSinceDate,
                         ::testing::Values(SinceCase{"1/6/2026", "2026-06-01", false},
                                           SinceCase{"01/06/2026", "2026-06-01", false},
                                           SinceCase{"2026-06-01", "2026-06-01", false},
                                           SinceCase{"01-06-2026", "2026-06-01", false},
                                           SinceCase{"01.06.2026", "2026-06-01", false},
                                           SinceCase{" 29/2/2028 ", "2028-02-29", false},
                                           SinceCase{"", "2026-01-01", false},
                                           SinceCase{"2026/06/01", "2026-01-01", true},
                                           SinceCase{"31/02/2026", "2026-01-01", true},
                                           SinceCase{"1/6/26", "2026-01-01", true},
                                           SinceCase{"σήμερα", "2026-01-01", true}));

TEST(ClientSinceDate, EmptyDefaultStaysEmpty) {
    ClientRecord r;
    EXPECT_EQ(client_since_date(r, ""), "");
}

TEST(ClientBaseDir, OutputFolderIsCreatedOrTheAppFolderUsedWithAWarning) {
    TempDir dir;
    ClientRecord r;
    r.client_folder_name = "CON";
    EXPECT_EQ(client_base_dir(r, dir.path()), dir.path());
    EXPECT_EQ(client_folder(r, dir.path()), dir / "_CON");

    r.output_folder = (dir / "deep" / "out").string();
    EXPECT_EQ(client_base_dir(r, dir.path()), dir / "deep" / "out");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "deep" / "out"));

    dir.write("afile", "x");
    r.output_folder = (dir / "afile" / "sub").string();
    LogCatcher log;
    EXPECT_EQ(client_base_dir(r, dir.path()), dir.path());
    r.output_folder = (dir / "afile").string();
    EXPECT_EQ(client_base_dir(r, dir.path()), dir.path());
    ASSERT_EQ(log.lines().size(), 2u);  // evaluated at every use, so the warning repeats
    EXPECT_TRUE(log.lines()[0].starts_with("  Warning: cannot use output folder '" +
                                           (dir / "afile" / "sub").string() + "' ("))
        << log.lines()[0];
    EXPECT_TRUE(log.lines()[0].ends_with(") - using the application folder instead.")) << log.lines()[0];
}

// One rule for where a record's client folder is: a relative output folder is the
// application folder's, whatever folder the process runs in.
TEST(ClientFolder, RelativeOutputFolderIsTheApplicationFoldersForWindowAndWorker) {
    TempDir dir;
    ClientRecord r;
    r.client_folder_name = "Πελάτης Α.Ε.";
    r.output_folder = " out/sub ";
    const auto app = dir / "app";
    EXPECT_EQ(named_base_dir(r, app), app / "out" / "sub");
    EXPECT_EQ(client_folder(r, app), app / "out" / "sub" / "Πελάτης Α.Ε");
    EXPECT_EQ(client_base_dir(r, app), app / "out" / "sub");
    EXPECT_TRUE(std::filesystem::is_directory(app / "out" / "sub"));
    r.output_folder = (dir / "elsewhere").string();
    EXPECT_EQ(client_folder(r, app), dir / "elsewhere" / "Πελάτης Α.Ε");
}

TEST(AppFolder, ExecutableFolderWhenWritableElseTheUsersKivotosFolder) {
    TempDir dir;
    EXPECT_EQ(choose_app_folder(dir.path(), dir / "user"), std::filesystem::canonical(dir.path()));
    dir.write("not-a-folder", "x");
    EXPECT_EQ(choose_app_folder(dir / "not-a-folder", dir / "user"), dir / "user" / "Kivotos");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "user" / "Kivotos"));
    // This test's own executable lies in a writable build folder.
    EXPECT_EQ(app_folder(), std::filesystem::canonical(platform::executable_dir()));
}

}  // namespace
}  // namespace kivotos::office

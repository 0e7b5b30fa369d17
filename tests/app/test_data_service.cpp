// The data service: registry rows, credentials, pending order, counts, provider labels.
#include <gtest/gtest.h>

#include <fstream>

#include "app/data_service.hpp"
#include "app_fixture.hpp"
#include "platform/platform.hpp"
#include "support/temp_dir.hpp"

namespace kivotos::app {
namespace {
namespace fs = std::filesystem;
using test::ClientRow;
using test::DataFolder;

TEST(DataService, RegistryRowsWithoutNameOrCredentials) {
    DataFolder folder;
    kivotos::test::write_text_file(
        folder.base() / "clients.csv",
        "\xEF\xBB\xBF"
        "client_folder_name,afm,aade_user_id,subscription_key,start_date,output_folder,extra\r\n"
        " Α ,094014201, u1 ,k1,,,x\r\n"
        "   ,1,u,k,,,\r\n"
        "Β,2,REPLACE_WITH_USER,k,,,\r\n"
        "Γ,3,,k,,,\r\n"
        "Α,4,u4,k4,,,\r\n");
    DataService data(folder.base());
    const auto raw = data.clients_raw();
    ASSERT_EQ(raw.size(), 4u);
    EXPECT_EQ(raw[0].client_folder_name, "Α");
    EXPECT_EQ(raw[0].aade_user_id, "u1");
    EXPECT_EQ((std::vector<std::string>{"Α", "Α"}), data.client_names());
    // The first of two rows with one name.
    EXPECT_EQ(data.client_row("Α")->afm, "094014201");
    EXPECT_EQ(data.client_row("Γ")->afm, "3");  // found without credentials too
    EXPECT_FALSE(data.client_row("α"));         // exact, case and all

    // Saving drops the nameless row and the extra column, keeps rows without credentials.
    ASSERT_TRUE(data.save_clients(raw));
    const std::string saved = kivotos::test::read_text_file(data.clients_file());
    EXPECT_EQ(saved.find("extra"), std::string::npos);
    EXPECT_NE(saved.find("REPLACE_WITH_USER"), std::string::npos);
    EXPECT_EQ(data.clients_raw().size(), 4u);
}

TEST(DataService, KeysAreSavedProtectedAndReadBackPlain) {
    DataFolder folder;
    DataService data(folder.base());
    ClientRecord record{"Πελάτης", "094014201", "user", "secret-key-123", "01/01/2026", ""};
    ASSERT_TRUE(data.save_clients({record}));
    const std::string saved = kivotos::test::read_text_file(data.clients_file());
    EXPECT_EQ(saved.find("secret-key-123"), std::string::npos);
    EXPECT_TRUE(saved.find(",sbox:") != std::string::npos || saved.find(",dpapi:") != std::string::npos)
        << saved;
    EXPECT_EQ(saved.rfind("\xEF\xBB\xBF", 0), 0u);
    EXPECT_FALSE(fs::exists(folder.base() / "clients.csv.tmp"));
    EXPECT_EQ(data.clients_raw().at(0).subscription_key, "secret-key-123");
    // Saving again does not protect the protected text twice.
    ASSERT_TRUE(data.save_clients(data.clients_raw()));
    EXPECT_EQ(data.clients_raw().at(0).subscription_key, "secret-key-123");
}

TEST(DataService, UnreadableRegistryIsAnErrorForWritersAndEmptyForReaders) {
    DataFolder folder;
    fs::remove(folder.base() / "clients.csv");
    DataService data(folder.base());
    EXPECT_TRUE(data.clients_raw().empty());
    EXPECT_FALSE(data.clients_raw_checked().ok());
}

TEST(DataService, PendingOrderUndatedLastAndSyncedState) {
    DataFolder folder;
    folder.write_state({
        {"Α::RequestDocs", 400000000000010},
        {"Α::pending",
         {{"400000000000005", {{"url", "https://x.localhost/5"}, {"date", "2026-08-02"}}},
          {"400000000000003", "https://bare.localhost/3"},
          {"400000000000004", {{"url", "https://x.localhost/4"}, {"date", "2026-07-30"}}},
          {"400000000000002", {{"url", "https://x.localhost/2"}, {"date", "2026-08-02"}}}}},
        {"Β::RequestDocs", 0},
    });
    DataService data(folder.base());
    const auto rows = data.pending("Α");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].mark, "400000000000004");
    EXPECT_EQ(rows[1].mark, "400000000000002");
    EXPECT_EQ(rows[2].mark, "400000000000005");
    EXPECT_EQ(rows[3].mark, "400000000000003");
    EXPECT_EQ(rows[3].date, "?");
    EXPECT_EQ(rows[3].url, "https://bare.localhost/3");
    EXPECT_TRUE(data.is_synced("Α"));
    EXPECT_FALSE(data.is_synced("Β"));
    EXPECT_FALSE(data.is_synced("Γ"));
    kivotos::test::write_text_file(folder.base() / "state.json", "not json");
    EXPECT_TRUE(data.pending("Α").empty());
    EXPECT_FALSE(data.is_synced("Α"));
}

TEST(DataService, ClientFolderUsesOutputFolderAndSanitizedName) {
    DataFolder folder;
    folder.write_clients({{"Α"},
                          ClientRow{"Β", "1", "u", "k", "", (folder.base() / "out").string()},
                          ClientRow{"Γ", "1", "u", "k", "", "relative"}});
    DataService data(folder.base());
    EXPECT_EQ(data.client_dir("Α"), folder.base() / "Α");
    EXPECT_EQ(data.client_dir("Β"), folder.base() / "out" / "Β");
    // Where the workers write: a relative output folder is the application folder's.
    EXPECT_EQ(data.client_dir("Γ"), folder.base() / "relative" / "Γ");
    EXPECT_EQ(data.client_dir("Άγνωστος"), folder.base() / "Άγνωστος");
}

TEST(CountClientFolder, OneFolderLevelAndTodaysCutoff) {
    kivotos::test::TempDir dir;
    const fs::path client = dir / "client";
    auto touch = [](const fs::path& file, fs::file_time_type when) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "%PDF";
        fs::last_write_time(file, when);
    };
    const auto now = std::chrono::system_clock::now();
    const auto midnight = local_midnight(now);
    touch(client / "2026-07" / "1.pdf", midnight - std::chrono::minutes(1));
    touch(client / "2026-07" / "2.pdf", midnight);
    touch(client / "2026-08" / "3.pdf", midnight + std::chrono::hours(1));
    touch(client / "2026-08" / "notes.txt", midnight);
    touch(client / "Σαρώσεις" / "4.pdf", midnight - std::chrono::hours(30));
    touch(client / "top.pdf", midnight);                       // directly in the client folder
    touch(client / "2026-08" / "deeper" / "5.pdf", midnight);  // two levels down
    fs::create_directories(client / "empty");

    const CountTriple counts = count_client_folder(client, midnight);
    EXPECT_EQ(counts.total, 4);
    EXPECT_EQ(counts.today, 2);
    EXPECT_EQ(counts.folders, (std::map<std::string, long>{{"2026-07", 2}, {"2026-08", 1}, {"Σαρώσεις", 1}}));
    const CountTriple none = count_client_folder(dir / "missing", midnight);
    EXPECT_EQ(none.total, 0);
    EXPECT_TRUE(none.folders.empty());
}

TEST(DataService, BackgroundCountFillsTheCacheAndCallsBack) {
    DataFolder folder;
    folder.write_clients({{"Α"}, {"Β"}});
    folder.add_pdfs("Α", "2026-08", 3);
    DataService data(folder.base());
    EXPECT_EQ(data.stats("Α").total, 0);  // not counted yet
    std::atomic<bool> done{false};
    data.rescan({"Α", "Β"}, [&] { done = true; });
    ASSERT_TRUE(test::wait_until([&] { return done.load(); }));
    EXPECT_EQ(data.stats("Α").total, 3);
    EXPECT_EQ(data.stats("Α").today, 3);
    EXPECT_EQ(data.stats("Β").total, 0);

    // The next count sees what changed since (a month folder's new PDFs, a new month).
    folder.add_pdfs("Α", "2026-08", 2, 100);
    folder.add_pdfs("Α", "2026-09", 1);
    done = false;
    data.rescan({"Α", "Β"}, [&] { done = true; });
    ASSERT_TRUE(test::wait_until([&] { return done.load(); }));
    EXPECT_EQ(data.stats("Α").total, 6);
    EXPECT_EQ(data.stats("Α").folders, (std::map<std::string, long>{{"2026-08", 5}, {"2026-09", 1}}));
}

TEST(ProviderOf, LabelsByNetworkLocation) {
    setenv("KIVOTOS_EPSILON_HOST_SUFFIX", "epsilon.localhost", 1);
    struct Case {
        const char* link;
        const char* label;
    } cases[] = {
        {"https://einvoice.epsilon.localhost/a", "Epsilon Digital"},
        {"https://megasoft.epsilon.localhost/a", "Epsilon Digital"},  // first rule wins
        {"https://view.megasoft.gr/x?y=1", "Megasoft"},
        {"http://impact.example:8080/doc", "Impact"},
        {"https://user@Other.Example:8443/p", "user@Other.Example:8443"},
        {"", "—"},
        {"not a link", "—"},
    };
    for (const auto& c : cases) EXPECT_EQ(provider_of(c.link), c.label) << c.link;
    unsetenv("KIVOTOS_EPSILON_HOST_SUFFIX");
}

}  // namespace
}  // namespace kivotos::app

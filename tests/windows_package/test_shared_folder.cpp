// Under Wine, the Windows workers on a folder that other computers of the office open:
// another computer's run lock, and keys protected with the office passphrase.
#include <algorithm>

#include "office/office_key.hpp"
#include "office/run_lock.hpp"
#include "platform/base64.hpp"
#include "support/temp_dir.hpp"
#include "windows_package/package_checks.hpp"

namespace kivotos::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* AFM = "094000033";

bool has_message(const RunResult& r, const std::string& text) {
    const auto m = r.log_messages();
    return std::find(m.begin(), m.end(), text) != m.end();
}

json one_client_office(const std::string& key) {
    json docs = json::array(
        {sim_doc("400000000000501", iso_days_ago(3), AFM, "http://files.localhost:{port}/direct/501.pdf")});
    return {
        {"routes", json::array({{{"host", "files.localhost"},
                                 {"path", "/direct/501.pdf"},
                                 {"pdf_text", std::string("ΑΦΜ ") + AFM}}})},
        {"mydata",
         {{"accounts", json::array({{{"user_id", "uc"}, {"subscription_key", key}, {"documents", docs}}})}}}};
}

// Another computer's lock is busy for the Windows worker while fresh, whatever its process
// number is here, and taken over, naming that computer, once it went a lease unrefreshed.
TEST_F(WindowsPackage, AnotherComputersRunLockIsBusyThenTakenOverAfterTheLease) {
    sim = Sim::start(one_client_office("plain-key"));
    ASSERT_TRUE(sim);
    const fs::path base = fresh_folder("Κοινός φάκελος");
    write_clients(base / "clients.csv", {{"Αργυρίου Νίκος", AFM, "uc", "plain-key", dmy_days_ago(10), ""}});
    const fs::path lock = base / ".kivotos.lock";
    const std::string theirs =
        "pid=4 started=" + iso_days_ago(0) + "T08:30:00 host=PC-LOGISTIRIO boot=1 (κατέβασμα παραστατικών)\n";
    write_text_file(lock, theirs);
    const std::vector<std::string> args = {"--download", "--clients", windows_path(base / "clients.csv"),
                                           "--base-dir", windows_path(base)};

    auto refused = run_program(args, std::chrono::minutes(2));
    EXPECT_EQ(refused.status, 2) << refused.out << refused.err;
    EXPECT_TRUE(has_message(refused, "Τρέχει ήδη κατέβασμα στον υπολογιστή «PC-LOGISTIRIO» (από 08:30)."))
        << refused.out;
    EXPECT_EQ(refused.last_log_message(),
              "ΑΛΛΟ ΚΑΤΕΒΑΣΜΑ ΤΡΕΧΕΙ ΗΔΗ σε αυτόν τον φάκελο. Περίμενε να τελειώσει και δοκίμασε ξανά.");
    EXPECT_EQ(read_text_file(lock), theirs);

    fs::last_write_time(lock, fs::file_time_type::clock::now() - std::chrono::minutes(11));
    auto taken = run_program(args, std::chrono::minutes(2));
    EXPECT_EQ(taken.status, 0) << taken.out << taken.err;
    const auto m = taken.log_messages();
    EXPECT_TRUE(std::any_of(m.begin(), m.end(), [](const std::string& line) {
        return line.starts_with(
            "Βρέθηκε ξεχασμένο .kivotos.lock από τον υπολογιστή «PC-LOGISTIRIO», χωρίς ανανέωση");
    })) << taken.out;
    EXPECT_FALSE(fs::exists(lock));
    EXPECT_TRUE(fs::exists(base / "Αργυρίου Νίκος"));
}

// A key protected with the office key is read by the Windows worker once this computer's
// user has the key (kept under DPAPI), and said once, naming the client, before.
TEST_F(WindowsPackage, KeysOfTheOfficePassphraseAreReadOnceThisComputerHasTheKey) {
    sim = Sim::start(one_client_office("office-protected-key"));
    ASSERT_TRUE(sim);
    const fs::path base = fresh_folder("Κοινός φάκελος κλειδιών");
    auto made = office::create_office_key("η φράση του γραφείου", office::smallest_kdf_limits());
    ASSERT_TRUE(made);
    ASSERT_TRUE(office::save_office_key_file(base / "office_key.json", made->file));
    const std::string sealed =
        office::seal_with_office_key("office-protected-key", made->file.id(), made->key);
    write_clients(base / "clients.csv", {{"Αργυρίου Νίκος", AFM, "uc", sealed, dmy_days_ago(10), ""}});
    const std::vector<std::string> args = {"--download", "--clients", windows_path(base / "clients.csv"),
                                           "--base-dir", windows_path(base)};
    const fs::path store = wine().local_app_data() / "Kivotos" / "office_keys.json";
    fs::remove(store);

    auto without = run_program(args, std::chrono::minutes(2));
    EXPECT_EQ(without.status, 0) << without.out << without.err;
    EXPECT_TRUE(
        has_message(without,
                    "Η κωδική φράση του γραφείου δεν έχει δοθεί σε αυτόν τον υπολογιστή: τα κλειδιά των "
                    "«Αργυρίου Νίκος» δεν διαβάζονται εδώ και παραλείπονται. Δώσ' την μία φορά στο "
                    "«Γραφείο» → «Κωδική φράση γραφείου…»."))
        << without.out;
    EXPECT_TRUE(sim->requests_to(SIM_MYDATA_HOST).empty());

    fs::create_directories(store.parent_path());
    write_text_file(store,
                    json({{made->file.id(), protect(platform::base64_encode(made->key.bytes()))}}).dump());
    auto with = run_program(args, std::chrono::minutes(2));
    EXPECT_EQ(with.status, 0) << with.out << with.err;
    EXPECT_TRUE(fs::exists(base / "Αργυρίου Νίκος" / iso_days_ago(3).substr(0, 7) / "400000000000501.pdf"))
        << with.out;
    EXPECT_EQ(with.out.find("office-protected-key"), std::string::npos);
    fs::remove(store);
}

}  // namespace
}  // namespace kivotos::test

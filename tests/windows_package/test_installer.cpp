// The installer of the Windows package, under Wine: a silent install into a folder whose
// path has Greek letters and blanks, its shortcuts and "Apps & features" entry, the
// installed worker against kivotos-sim, a newer version over it, and the uninstaller,
// which takes the program's files and leaves every file of the user's.
#include <set>

#include "app/app_constants.hpp"
#include "common/file_names.hpp"
#include "support/temp_dir.hpp"
#include "windows_package/package_checks.hpp"

namespace kivotos::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* UNINSTALL_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kivotos";
constexpr const char* AFM = "094000017";
const std::string CLIENT = "Γεωργίου Ελένη";

// Every file of a folder, relative to it.
std::set<std::string> files_under(const fs::path& folder) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), folder).generic_string());
    return files;
}

class Installer : public WindowsPackage {
protected:
    // Runs an installer silently, as an office's deployment would type it: `/D=` must
    // come last and unquoted, so it goes through cmd.
    RunResult install(const fs::path& setup, const std::optional<fs::path>& folder) const {
        EXPECT_EQ(setup.string().find(' '), std::string::npos) << setup;
        std::string line = windows_path(setup) + " /S";
        if (folder) line += " /D=" + windows_path(*folder);
        RunOptions options;
        options.timeout = std::chrono::minutes(3);
        auto r = wine().run("cmd", {"/c", line}, options);
        EXPECT_TRUE(wine().wait_idle(std::chrono::minutes(2)));
        return r;
    }

    // The uninstall entry, as Wine's server saved it.
    std::map<std::string, std::string> uninstall_entry() const {
        wine().stop();
        return wine().registry_values("user.reg", UNINSTALL_KEY);
    }

    // The daily worker of the installed program, in its own folder, against the simulator:
    // one client, one invoice.
    void download_once(const fs::path& folder) {
        const std::string date = iso_days_ago(3);
        json routes = json::array({{{"host", "prov.localhost"},
                                    {"path", "/inv/101/pdf"},
                                    {"pdf_text", std::string("Τιμολόγιο ΑΦΜ πελάτη ") + AFM}}});
        sim = Sim::start(
            {{"routes", routes},
             {"mydata",
              {{"accounts",
                json::array(
                    {{{"user_id", "ua"},
                      {"subscription_key", "key-a-1234"},
                      {"documents", json::array({sim_doc("400000000000101", date, AFM,
                                                         "http://prov.localhost:{port}/inv/101")})}}})}}}});
        ASSERT_TRUE(sim);
        write_clients(folder / "clients.csv",
                      {{CLIENT, AFM, "ua", protect("key-a-1234"), dmy_days_ago(60), ""}});
        RunOptions options;
        options.timeout = std::chrono::minutes(5);
        options.cwd = folder;
        options.env = sim->env();
        auto r = wine().run(folder / "kivotos.exe",
                            {"--download", "--clients", windows_path(folder / "clients.csv"), "--base-dir",
                             windows_path(folder), "--json-events"},
                            options);
        ASSERT_FALSE(r.timed_out);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.last_log_message(), "Done.");
        EXPECT_TRUE(
            read_text_file(folder / sanitize_folder_name(CLIENT) / date.substr(0, 7) / "400000000000101.pdf")
                .starts_with("%PDF"));
        EXPECT_TRUE(fs::exists(folder / "state.json"));
    }
};

TEST_F(Installer, InstallsUpdatesAndUninstallsKeepingTheData) {
    const fs::path setup = env_or_empty("KIVOTOS_WINDOWS_SETUP");
    const fs::path newer_setup = env_or_empty("KIVOTOS_WINDOWS_SETUP_NEWER");
    const std::string newer_version = env_or_empty("KIVOTOS_WINDOWS_NEWER_VERSION");
    ASSERT_TRUE(fs::exists(setup)) << "KIVOTOS_WINDOWS_SETUP: " << setup;
    ASSERT_TRUE(fs::exists(newer_setup)) << "KIVOTOS_WINDOWS_SETUP_NEWER: " << newer_setup;
    ASSERT_FALSE(newer_version.empty());

    const fs::path folder = fresh_folder("Εγκατάσταση με κενά") / "Kivotos";
    std::error_code ec;
    fs::remove(wine().start_menu_programs() / "Kivotos.lnk", ec);
    fs::remove(wine().desktop() / "Kivotos.lnk", ec);

    // A silent install, into the folder named.
    const auto start = std::chrono::steady_clock::now();
    auto r = install(setup, folder);
    std::cout << "Silent install under Wine: " << elapsed_ms(start) << " ms\n";
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const auto installed = files_under(folder);
    const auto packaged = files_under(program_dir());
    for (const auto& file : packaged) EXPECT_TRUE(installed.contains(file)) << file;
    EXPECT_TRUE(installed.contains("uninstall.exe"));
    EXPECT_FALSE(installed.contains("clients.csv"));

    // The shortcuts start the installed program in its folder.
    for (const fs::path& link :
         {wine().start_menu_programs() / "Kivotos.lnk", wine().desktop() / "Kivotos.lnk"}) {
        ASSERT_TRUE(fs::exists(link)) << link;
        auto shortcut = describe("describe-shortcut", link);
        EXPECT_EQ(shortcut["Target"], windows_path(folder / "kivotos.exe")) << link;
        EXPECT_EQ(shortcut["WorkingDirectory"], windows_path(folder)) << link;
    }

    // "Apps & features": name, version, maker, icon, and how to uninstall, silently too.
    auto entry = uninstall_entry();
    EXPECT_EQ(entry["DisplayName"], "Kivotos");
    EXPECT_EQ(entry["DisplayVersion"], app::APP_VERSION);
    EXPECT_EQ(entry["Publisher"], app::APP_PUBLISHER);
    EXPECT_TRUE(entry["DisplayIcon"].ends_with("kivotos.exe,0")) << entry["DisplayIcon"];
    EXPECT_TRUE(entry["UninstallString"].ends_with("uninstall.exe\"")) << entry["UninstallString"];
    EXPECT_TRUE(entry["QuietUninstallString"].ends_with("uninstall.exe\" /S"))
        << entry["QuietUninstallString"];

    // The installed program works, and leaves the user's data in its folder: with the
    // files the window and the office settings add, and a file of the user's own.
    download_once(folder);
    write_text_file(folder / "office.json", "{}");
    write_text_file(folder / "download_log.txt", "log\n");
    write_text_file(folder / "platforms" / "σημειώσεις.txt", "the user's own file in a folder of ours");
    std::map<std::string, std::string> data;
    for (const auto& file : files_under(folder))
        if (!packaged.contains(file) && file != "uninstall.exe") data[file] = read_text_file(folder / file);
    ASSERT_GE(data.size(), 6u);

    // A newer version over it: found where the older one is, the data untouched.
    r = install(newer_setup, std::nullopt);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    for (const auto& file : packaged) EXPECT_TRUE(fs::exists(folder / file)) << file;
    for (const auto& [file, content] : data) EXPECT_EQ(read_text_file(folder / file), content) << file;
    entry = uninstall_entry();
    EXPECT_EQ(entry["DisplayVersion"], newer_version);

    // Uninstalled: every file of the program goes, every file of the user's stays.
    RunOptions options;
    options.timeout = std::chrono::minutes(2);
    r = wine().run(folder / "uninstall.exe", {"/S"}, options);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(wine().wait_idle(std::chrono::minutes(2)));
    std::set<std::string> left;
    for (const auto& [file, content] : data) left.insert(file);
    EXPECT_EQ(files_under(folder), left);
    for (const auto& [file, content] : data) EXPECT_EQ(read_text_file(folder / file), content) << file;
    EXPECT_FALSE(fs::exists(wine().start_menu_programs() / "Kivotos.lnk"));
    EXPECT_FALSE(fs::exists(wine().desktop() / "Kivotos.lnk"));
    EXPECT_TRUE(uninstall_entry().empty());
}

}  // namespace
}  // namespace kivotos::test

// What kivotos.exe says of itself to Windows (its version resource and manifest, as the
// version API and the loader read them), and the system's error texts it shows under a
// Greek and a Cyrillic ANSI code page.
#include <algorithm>

#include "app/app_constants.hpp"
#include "common/file_names.hpp"
#include "common/utf8.hpp"
#include "support/temp_dir.hpp"
#include "windows_package/package_checks.hpp"

namespace kivotos::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST_F(WindowsPackage, ExecutableCarriesItsVersionAndManifest) {
    std::string printed;
    auto info = describe("describe-exe", exe(), &printed);
    EXPECT_EQ(info["ProductName"], "Kivotos");
    EXPECT_NE(info["FileDescription"].find("Kivotos"), std::string::npos) << info["FileDescription"];
    EXPECT_EQ(info["FileVersion"], app::APP_VERSION);
    EXPECT_EQ(info["ProductVersion"], app::APP_VERSION);
    EXPECT_EQ(info["CompanyName"], app::APP_PUBLISHER);
    EXPECT_EQ(info["LegalCopyright"], app::APP_COPYRIGHT);
    EXPECT_EQ(info["OriginalFilename"], "kivotos.exe");
    std::string numbers(app::APP_VERSION);
    for (int parts = static_cast<int>(std::count(numbers.begin(), numbers.end(), '.')) + 1; parts < 4;
         ++parts)
        numbers += ".0";
    EXPECT_EQ(info["FixedFileVersion"], numbers);

    const auto manifest = printed.substr(std::min(printed.size(), printed.find("manifest:")));
    for (const char* part :
         {"level=\"asInvoker\"", "uiAccess=\"false\"",
          "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>",
          "WindowsSettings\">true</longPathAware>", "WindowsSettings\">UTF-8</activeCodePage>"})
        EXPECT_NE(manifest.find(part), std::string::npos) << part << "\n" << printed;
}

// A client's folder that cannot be made (a file stands in its way) is reported with the
// system's cause: as UTF-8 text under any ANSI code page, never as the code page's bytes
// (which read as replacement characters). Wine has no Greek texts for system errors, so
// under the Greek locale the cause is Wine's English one; its Russian ones show that a
// translated cause arrives as letters.
TEST_F(WindowsPackage, RefusedFolderCauseReadsAsTextUnderEveryCodePage) {
    const std::string locales = env_or_empty("KIVOTOS_LOCALES");
    ASSERT_FALSE(locales.empty()) << "KIVOTOS_LOCALES is not set (make windows-check)";
    const std::string afm = "094000017";
    const std::string client = "Γεωργίου Ελένη";
    const std::string date = iso_days_ago(3);
    sim = Sim::start(
        {{"mydata",
          {{"accounts", json::array({{{"user_id", "ua"},
                                      {"subscription_key", "key-a-1234"},
                                      {"documents", json::array({sim_doc(
                                                        "400000000000101", date, afm,
                                                        "http://prov.localhost:{port}/inv/101")})}}})}}}});
    ASSERT_TRUE(sim);
    const std::string key = protect("key-a-1234");

    struct Case {
        const char* locale;
        const char* code_page;
        bool translated;
    } cases[] = {{"el_GR.UTF-8", "1253", false}, {"ru_RU.UTF-8", "1251", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        const std::map<std::string, std::string> locale_env = {
            {"LOCPATH", locales}, {"LC_ALL", c.locale}, {"LANG", c.locale}};
        RunOptions options;
        options.timeout = std::chrono::minutes(1);
        options.env = locale_env;
        auto acp = wine().run(env_or_empty("KIVOTOS_WIN32_HELPER"), {"--child", "code-page"}, options);
        ASSERT_EQ(acp.out, c.code_page) << "Wine did not take the locale " << c.locale << ": " << acp.err;

        const fs::path base = fresh_folder(std::string("Φάκελος που αρνείται ") + c.code_page);
        write_text_file(base / sanitize_folder_name(client), "a file where the client's folder should be");
        write_clients(base / "clients.csv", {{client, afm, "ua", key, dmy_days_ago(60), ""}});
        auto r = run_program({"--download", "--clients", windows_path(base / "clients.csv"), "--base-dir",
                              windows_path(base), "--json-events"},
                             std::chrono::minutes(3), locale_env);
        ASSERT_FALSE(r.timed_out);
        EXPECT_TRUE(is_valid_utf8(r.out)) << r.out;
        const auto messages = r.log_messages();
        const auto refused = std::find_if(messages.begin(), messages.end(), [](const std::string& m) {
            return m.find("δεν γράφεται (") != std::string::npos;
        });
        ASSERT_NE(refused, messages.end()) << r.out << r.err;
        const auto open = refused->find("δεν γράφεται (") + std::string("δεν γράφεται (").size();
        const std::string cause = refused->substr(open, refused->find(") - ", open) - open);
        std::cout << c.locale << " (code page " << c.code_page << "): the cause reads \"" << cause << "\"\n";
        EXPECT_FALSE(cause.empty()) << *refused;
        EXPECT_TRUE(is_valid_utf8(cause)) << *refused;
        EXPECT_EQ(cause.find("\xEF\xBF\xBD"), std::string::npos) << *refused;  // U+FFFD
        // Cyrillic letters are U+0400-U+04FF: lead bytes D0-D3 in UTF-8.
        const bool cyrillic = std::any_of(cause.begin(), cause.end(), [](char b) {
            return static_cast<unsigned char>(b) >= 0xD0 && static_cast<unsigned char>(b) <= 0xD3;
        });
        EXPECT_EQ(cyrillic, c.translated) << cause;
    }
}

}  // namespace
}  // namespace kivotos::test

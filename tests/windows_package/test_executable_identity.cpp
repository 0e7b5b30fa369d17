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

// Whether valid UTF-8 text holds a Cyrillic letter (U+0400-U+04FF: lead bytes D0-D3).
bool has_cyrillic(const std::string& text) {
    return is_valid_utf8(text) && std::any_of(text.begin(), text.end(), [](char b) {
               return static_cast<unsigned char>(b) >= 0xD0 && static_cast<unsigned char>(b) <= 0xD3;
           });
}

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
// system's cause as UTF-8 text under a Greek and a Cyrillic locale, never as the code
// page's bytes (which read as replacement characters). kivotos.exe runs with the UTF-8
// code page of its manifest (Wine honours it); the Windows test program, which has no
// manifest, runs with the locale's code page and shows that platform::system_error_text
// gives UTF-8 there too, where the C++ library's text is in the code page. Wine has no
// Greek texts for system errors, so the Greek runs show Wine's English cause; its
// Russian ones show a translated cause arriving as letters.
TEST_F(WindowsPackage, RefusedFolderCauseReadsAsTextUnderGreekAndCyrillicCodePages) {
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
        auto texts = wine().run(env_or_empty("KIVOTOS_WIN32_HELPER"), {"--child", "error-text"}, options);
        const auto wide = texts.out.find("wide=");
        const auto ansi = texts.out.find("\nansi=");
        ASSERT_TRUE(wide != std::string::npos && ansi != std::string::npos) << texts.out;
        const std::string platform_text = texts.out.substr(wide + 5, ansi - wide - 5);
        const std::string library_text = texts.out.substr(ansi + 6);
        EXPECT_TRUE(is_valid_utf8(platform_text)) << platform_text;
        EXPECT_EQ(has_cyrillic(platform_text), c.translated) << platform_text;
        // What the fix is for: the same text through the ANSI call is no UTF-8 at all.
        EXPECT_EQ(is_valid_utf8(library_text), !c.translated) << library_text;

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
        EXPECT_EQ(has_cyrillic(cause), c.translated) << cause;
    }
}

}  // namespace
}  // namespace kivotos::test

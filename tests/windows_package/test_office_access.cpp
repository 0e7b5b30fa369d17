// Office access in the Windows package, under Wine: the office's key protected with
// DPAPI in office.json, one client read through the office (its ΑΦΜ as entityVatNumber)
// and one that never authorised it, beside a client with credentials of its own.
#include <algorithm>

#include "common/file_names.hpp"
#include "support/temp_dir.hpp"
#include "windows_package/package_checks.hpp"

namespace kivotos::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* AFM_OWN = "094000012";
constexpr const char* AFM_SERVED = "094000024";
constexpr const char* AFM_REFUSED = "094000036";
const std::string CLIENT_OWN = "Ιδίων Στοιχείων ΟΕ";
const std::string CLIENT_SERVED = "Μέσω Γραφείου ΙΚΕ";
const std::string CLIENT_REFUSED = "Χωρίς Εξουσιοδότηση ΑΕ";

TEST_F(WindowsPackage, DailyWorkerReadsAuthorisedClientsThroughTheOffice) {
    const std::string recent = iso_days_ago(3);
    json routes = json::array();
    for (const char* afm : {AFM_OWN, AFM_SERVED})
        routes.push_back({{"host", "files.localhost"},
                          {"path_prefix", std::string("/inv/") + afm + "/"},
                          {"pdf_text", std::string("ΑΦΜ ") + afm}});
    auto doc = [&](const std::string& mark, const char* afm) {
        return sim_doc(mark, recent, afm,
                       "http://files.localhost:{port}/inv/" + std::string(afm) + "/" + mark);
    };
    sim = Sim::start(
        {{"routes", routes},
         {"mydata",
          {{"accounts", json::array({{{"user_id", "u-own"},
                                      {"subscription_key", "key-own"},
                                      {"afm", AFM_OWN},
                                      {"documents", json::array({doc("400000000000501", AFM_OWN)})}}})},
           {"entities",
            json::array(
                {{{"afm", AFM_SERVED}, {"documents", json::array({doc("400000000000601", AFM_SERVED)})}},
                 {{"afm", AFM_REFUSED}, {"documents", json::array({doc("400000000000701", AFM_REFUSED)})}}})},
           {"offices", json::array({{{"user_id", "u-office"},
                                     {"subscription_key", "office-key-9911"},
                                     {"authorised", json::array({AFM_SERVED})}}})}}}});
    ASSERT_TRUE(sim);

    const fs::path base = fresh_folder("Πρόσβαση γραφείου");
    write_clients(base / "clients.csv",
                  {{CLIENT_OWN, AFM_OWN, "u-own", protect("key-own"), dmy_days_ago(30), ""},
                   {CLIENT_SERVED, AFM_SERVED, "", "", dmy_days_ago(30), ""},
                   {CLIENT_REFUSED, AFM_REFUSED, "", "", dmy_days_ago(30), ""}});
    const std::string office_key = protect("office-key-9911");
    write_text_file(
        base / "office.json",
        json({{"aade_user_id", "u-office"}, {"subscription_key", office_key}, {"afm", "800000002"}}).dump());

    auto r = run_program({"--download", "--clients", windows_path(base / "clients.csv"), "--base-dir",
                          windows_path(base), "--json-events"},
                         std::chrono::minutes(5));
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const auto messages = r.log_messages();
    ASSERT_FALSE(messages.empty()) << r.out << r.err;
    EXPECT_EQ(messages.back(), "Done.");
    EXPECT_TRUE(std::find(messages.begin(), messages.end(),
                          "[" + CLIENT_REFUSED +
                              "] AUTH ERROR (403) on RequestDocs - το myDATA αρνήθηκε την πρόσβαση "
                              "του γραφείου στον ΑΦΜ " +
                              AFM_REFUSED +
                              ": ο πελάτης πρέπει να εξουσιοδοτήσει το γραφείο (λογιστή) στο TAXISnet.") !=
                messages.end())
        << r.out;

    // The office's key was unprotected with DPAPI and sent with the client's ΑΦΜ only for
    // the clients without credentials of their own.
    std::vector<std::pair<std::string, std::string>> calls;
    for (const auto& request : sim->requests_to(SIM_MYDATA_HOST)) {
        const auto entity = request.params.find("entityVatNumber");
        calls.emplace_back(request.headers.at("ocp-apim-subscription-key"),
                           entity == request.params.end() ? "-" : entity->second);
    }
    EXPECT_EQ(calls,
              (std::vector<std::pair<std::string, std::string>>{
                  {"key-own", "-"}, {"office-key-9911", AFM_SERVED}, {"office-key-9911", AFM_REFUSED}}));
    EXPECT_EQ(r.out.find("office-key-9911"), std::string::npos);
    EXPECT_EQ(read_text_file(base / "office.json").find("office-key-9911"), std::string::npos);

    const std::string month = recent.substr(0, 7);
    EXPECT_TRUE(fs::exists(base / sanitize_folder_name(CLIENT_OWN) / month / "400000000000501.pdf"));
    EXPECT_TRUE(fs::exists(base / sanitize_folder_name(CLIENT_SERVED) / month / "400000000000601.pdf"));
    EXPECT_FALSE(fs::exists(base / sanitize_folder_name(CLIENT_REFUSED) / month));
    auto state = json::parse(read_text_file(base / "state.json"));
    EXPECT_EQ(state[CLIENT_SERVED + "::RequestDocs"], 400000000000601LL);
    EXPECT_FALSE(state.contains(CLIENT_REFUSED + "::RequestDocs"));
}

}  // namespace
}  // namespace kivotos::test

// Under Wine, the period worker in report-only mode writes its report workbook (under a
// Greek file name, in the Greek client folder) and fetches no PDF.
#include "common/file_names.hpp"
#include "support/temp_dir.hpp"
#include "support/xlsx_reader.hpp"
#include "windows_package/package_checks.hpp"

namespace kivotos::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST_F(WindowsPackage, PeriodWorkerReportOnlyWritesItsWorkbook) {
    const std::string afm = "094000041";
    const std::string date = iso_days_ago(5);
    json docs = json::array({
        sim_doc("400000000000301", date, afm, "http://files.localhost:{port}/p/301.pdf"),
        sim_doc("400000000000302", date, afm, "http://files.localhost:{port}/p/302.pdf"),
        sim_doc("400000000000303", date, afm, ""),
    });
    docs[2].erase("url");
    sim = Sim::start(
        {{"routes",
          json::array({{{"host", "files.localhost"}, {"path_prefix", "/p/"}, {"pdf_text", "ΑΦΜ " + afm}}})},
         {"mydata",
          {{"accounts",
            json::array({{{"user_id", "ud"}, {"subscription_key", "key-d"}, {"documents", docs}}})}}}});
    ASSERT_TRUE(sim);

    const std::string client = "Δημητρίου Ανδρέας";
    const fs::path base = fresh_folder("Περίοδος");
    write_clients(base / "clients.csv", {{client, afm, "ud", protect("key-d"), "", ""}});
    // 301 was saved before (by the daily download, say).
    const fs::path client_dir = base / sanitize_folder_name(client);
    write_text_file(client_dir / date.substr(0, 7) / "400000000000301.pdf", "%PDF-1.4 saved earlier");

    auto r = run_program({"--period-download", "--clients", windows_path(base / "clients.csv"), "--base-dir",
                          windows_path(base), "--client", client, "--from", dmy_days_ago(6), "--to",
                          dmy_days_ago(4), "--report-only", "--json-events"},
                         std::chrono::minutes(3));
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(sim->requests_to("files.localhost").empty()) << "report-only fetched a PDF";
    EXPECT_FALSE(fs::exists(client_dir / date.substr(0, 7) / "400000000000302.pdf"));

    // The report names each document with what the folder holds of it.
    std::map<std::string, std::string> status_of;
    int reports = 0;
    for (const auto& entry : fs::recursive_directory_iterator(client_dir)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with("ΕΛΕΓΧΟΣ_ΠΕΡΙΟΔΟΥ_") || entry.path().extension() != ".xlsx") continue;
        ++reports;
        auto book = read_xlsx(entry.path().string());
        ASSERT_TRUE(book) << entry.path();
        for (const auto& sheet : book->sheets)
            for (int row = 1; row <= sheet.max_row(); ++row) {
                std::string mark, status;
                for (int col = 1; col <= sheet.max_col(); ++col) {
                    const std::string text = sheet.text(make_ref(row, col));
                    if (text.size() == 15 && text.starts_with("4000000000003")) mark = text;
                    if (text == "ΕΧΕΙ ΚΑΤΕΒΕΙ" || text == "ΔΕΝ ΕΧΕΙ ΚΑΤΕΒΕΙ" || text == "ΧΩΡΙΣ LINK")
                        status = text;
                }
                if (!mark.empty()) status_of[mark] = status;
            }
    }
    EXPECT_GE(reports, 1) << r.out;
    EXPECT_EQ(status_of["400000000000301"], "ΕΧΕΙ ΚΑΤΕΒΕΙ");
    EXPECT_EQ(status_of["400000000000302"], "ΔΕΝ ΕΧΕΙ ΚΑΤΕΒΕΙ");
    EXPECT_EQ(status_of["400000000000303"], "ΧΩΡΙΣ LINK");
    EXPECT_NE(read_text_file(client_dir / "ΕΥΡΕΤΗΡΙΟ.csv").find("400000000000302"), std::string::npos);

    EXPECT_GE(expect_workbooks_read_back(base), 1);
}

}  // namespace
}  // namespace kivotos::test

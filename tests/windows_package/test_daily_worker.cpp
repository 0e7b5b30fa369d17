// The daily download worker of the Windows package, under Wine, against kivotos-sim:
// two clients with Greek names and DPAPI-protected keys, PDFs from the official "/pdf"
// address, from the link itself and wrapped in JSON, checked by the Windows build of
// poppler, filed under Greek folder names, with the index, the pending workbook and the
// state written.
#include <algorithm>

#include "common/file_names.hpp"
#include "support/temp_dir.hpp"
#include "support/xlsx_reader.hpp"
#include "windows_package/package_checks.hpp"

namespace kivotos::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* AFM_A = "094000017";
constexpr const char* AFM_B = "094000025";
const std::string CLIENT_A = "Γεωργίου Ελένη";
const std::string CLIENT_B = "Κωνσταντίνου Ξενοδοχεία ΑΕ";

bool has_message(const std::vector<std::string>& messages, const std::string& text) {
    return std::find(messages.begin(), messages.end(), text) != messages.end();
}

TEST_F(WindowsPackage, DailyWorkerFilesVerifiedPdfsUnderGreekFolders) {
    const std::string recent = iso_days_ago(3);
    const std::string older = iso_days_ago(40);
    // Client A: the official "/pdf" address, the link itself, a JSON-wrapped PDF, and a
    // PDF that names somebody else (poppler must read it and turn it down).
    json docs_a = json::array({
        sim_doc("400000000000101", recent, AFM_A, "http://prov.localhost:{port}/inv/101"),
        sim_doc("400000000000102", recent, AFM_A, "http://files.localhost:{port}/direct/102.pdf"),
        sim_doc("400000000000103", recent, AFM_A, "http://wrap.localhost:{port}/inv/103"),
        sim_doc("400000000000104", recent, AFM_A, "http://files.localhost:{port}/other/104.pdf"),
    });
    json docs_b = json::array({
        sim_doc("400000000000201", older, AFM_B, "http://prov.localhost:{port}/inv/201"),
        sim_doc("400000000000202", recent, AFM_B, "http://files.localhost:{port}/direct/202.pdf"),
    });
    json routes = json::array({
        {{"host", "prov.localhost"},
         {"path", "/inv/101/pdf"},
         {"pdf_text", std::string("Τιμολόγιο ΑΦΜ πελάτη ") + AFM_A}},
        {{"host", "prov.localhost"},
         {"path", "/inv/201/pdf"},
         {"pdf_text", std::string("Τιμολόγιο ΑΦΜ ") + AFM_B}},
        {{"host", "files.localhost"}, {"path", "/direct/102.pdf"}, {"pdf_text", std::string("ΑΦΜ ") + AFM_A}},
        {{"host", "files.localhost"}, {"path", "/direct/202.pdf"}, {"pdf_text", std::string("ΑΦΜ ") + AFM_B}},
        {{"host", "wrap.localhost"}, {"path", "/inv/103/pdf"}, {"json_pdf_text", "MARK 400000000000103"}},
        {{"host", "files.localhost"}, {"path", "/other/104.pdf"}, {"pdf_text", "ΑΦΜ 999999999 MARK 1"}},
    });
    sim = Sim::start(
        {{"routes", routes},
         {"mydata",
          {{"accounts",
            json::array(
                {{{"user_id", "ua"}, {"subscription_key", "key-a-1234"}, {"documents", docs_a}},
                 {{"user_id", "ub"}, {"subscription_key", "key-b-5678"}, {"documents", docs_b}}})}}}});
    ASSERT_TRUE(sim);

    const fs::path base = fresh_folder("Ημερήσια λήψη");
    const std::string key_a = protect("key-a-1234");
    const std::string key_b = protect("key-b-5678");
    write_clients(base / "clients.csv", {{CLIENT_A, AFM_A, "ua", key_a, dmy_days_ago(60), ""},
                                         {CLIENT_B, AFM_B, "ub", key_b, dmy_days_ago(60), ""}});

    auto r = run_program({"--download", "--clients", windows_path(base / "clients.csv"), "--base-dir",
                          windows_path(base), "--json-events"},
                         std::chrono::minutes(5));
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const auto messages = r.log_messages();
    ASSERT_FALSE(messages.empty()) << r.out << r.err;
    EXPECT_EQ(messages.back(), "Done.");
    EXPECT_TRUE(has_message(messages, "    Mark 400000000000101: γνήσιο PDF μέσω του επίσημου «/pdf»."))
        << r.out;
    EXPECT_TRUE(has_message(messages, "    Mark 400000000000103: γνήσιο PDF μέσα σε απάντηση JSON (base64)."))
        << r.out;
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const std::string& m) {
        return m.starts_with("    Mark 400000000000104: ") && m.find("ΔΕΝ αποθηκεύτηκε") != std::string::npos;
    })) << r.out;

    // The keys were unprotected with DPAPI and sent; the registry keeps them protected.
    int with_key_a = 0, with_key_b = 0;
    for (const auto& request : sim->requests_to(SIM_MYDATA_HOST)) {
        auto key = request.headers.find("ocp-apim-subscription-key");
        if (key == request.headers.end()) continue;
        with_key_a += key->second == "key-a-1234";
        with_key_b += key->second == "key-b-5678";
    }
    EXPECT_GE(with_key_a, 1);
    EXPECT_GE(with_key_b, 1);
    EXPECT_NE(read_text_file(base / "clients.csv").find(key_a), std::string::npos);

    // Filed under the Greek folder names, by issue month; the PDF of somebody else is not.
    const fs::path a = base / sanitize_folder_name(CLIENT_A);
    const fs::path b = base / sanitize_folder_name(CLIENT_B);
    const std::string month_recent = recent.substr(0, 7);
    const std::string month_older = older.substr(0, 7);
    for (const auto& pdf :
         {a / month_recent / "400000000000101.pdf", a / month_recent / "400000000000102.pdf",
          a / month_recent / "400000000000103.pdf", b / month_older / "400000000000201.pdf",
          b / month_recent / "400000000000202.pdf"}) {
        EXPECT_TRUE(fs::exists(pdf)) << pdf;
        EXPECT_TRUE(read_text_file(pdf).starts_with("%PDF")) << pdf;
    }
    EXPECT_FALSE(fs::exists(a / month_recent / "400000000000104.pdf"));

    // The index of each client, under its Greek file name.
    const std::string index_a = read_text_file(a / "ΕΥΡΕΤΗΡΙΟ.csv");
    const std::string index_b = read_text_file(b / "ΕΥΡΕΤΗΡΙΟ.csv");
    for (const char* mark : {"400000000000101", "400000000000102", "400000000000103"})
        EXPECT_NE(index_a.find(mark), std::string::npos) << mark;
    for (const char* mark : {"400000000000201", "400000000000202"})
        EXPECT_NE(index_b.find(mark), std::string::npos) << mark;

    // The document turned down is pending, in the workbook of its month and in the state.
    auto book = read_xlsx((a / month_recent / "ΕΚΚΡΕΜΗ_ΠΑΡΑΣΤΑΤΙΚΑ.xlsx").string());
    ASSERT_TRUE(book);
    const auto& sheet = book->sheets.at(0);
    EXPECT_EQ(sheet.text("A2"), "400000000000104");
    EXPECT_EQ(sheet.hyperlinks.at("C2"), sim->origin("files.localhost") + "/other/104.pdf");

    auto state = json::parse(read_text_file(base / "state.json"));
    EXPECT_EQ(state[CLIENT_A + "::RequestDocs"], 400000000000104LL);
    EXPECT_EQ(state[CLIENT_B + "::RequestDocs"], 400000000000202LL);
    EXPECT_TRUE(state[CLIENT_A + "::pending"].contains("400000000000104"));

    EXPECT_GE(expect_workbooks_read_back(base), 1);
}

}  // namespace
}  // namespace kivotos::test

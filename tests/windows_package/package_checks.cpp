#include "windows_package/package_checks.hpp"

#include <zip.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "common/dates.hpp"
#include "support/temp_dir.hpp"
#include "support/xlsx_reader.hpp"

namespace kivotos::test {
namespace fs = std::filesystem;
using nlohmann::json;

fs::path WindowsPackage::check_dir_;
fs::path WindowsPackage::program_dir_;
std::unique_ptr<Wine> WindowsPackage::wine_;

std::string env_or_empty(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

namespace {

// Unpacks every entry of the zip under `into`; false (and a failure) when it cannot.
bool unpack(const fs::path& zip_file, const fs::path& into) {
    int err = 0;
    zip_t* z = zip_open(zip_file.c_str(), ZIP_RDONLY, &err);
    if (!z) {
        ADD_FAILURE() << "cannot open " << zip_file << " (libzip error " << err << ")";
        return false;
    }
    const zip_int64_t count = zip_get_num_entries(z, 0);
    bool ok = true;
    for (zip_int64_t i = 0; i < count && ok; ++i) {
        const std::string name = zip_get_name(z, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        if (name.empty() || name.find("..") != std::string::npos || name.front() == '/') {
            ADD_FAILURE() << "unexpected entry name in the zip: " << name;
            ok = false;
            break;
        }
        const fs::path target = into / name;
        if (name.back() == '/') {
            fs::create_directories(target);
            continue;
        }
        fs::create_directories(target.parent_path());
        zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
        std::ofstream out(target, std::ios::binary);
        char buffer[65536];
        zip_int64_t n = 0;
        while (f && (n = zip_fread(f, buffer, sizeof buffer)) > 0) out.write(buffer, n);
        ok = f && n == 0 && out.good();
        if (f) zip_fclose(f);
        if (!ok) ADD_FAILURE() << "cannot unpack " << name;
    }
    zip_discard(z);
    return ok;
}

}  // namespace

void WindowsPackage::SetUpTestSuite() {
    const std::string zip = env_or_empty("KIVOTOS_WINDOWS_ZIP");
    const std::string dir = env_or_empty("KIVOTOS_WINDOWS_CHECK_DIR");
    const std::string wine = env_or_empty("KIVOTOS_WINE");
    if (zip.empty() || dir.empty() || wine.empty()) return;  // SetUp reports it
    check_dir_ = dir;
    wine_ = std::make_unique<Wine>(wine, check_dir_ / "wine-prefix");
    wine_->prepare();
    // The program runs from a folder whose path has Greek letters and blanks.
    const fs::path parent = check_dir_ / "Φάκελος δοκιμής με κενά";
    std::error_code ec;
    fs::remove_all(parent, ec);
    fs::create_directories(parent);
    if (unpack(zip, parent)) program_dir_ = parent / "Kivotos";
}

void WindowsPackage::TearDownTestSuite() {
    if (wine_) wine_->stop();
}

void WindowsPackage::SetUp() {
    ASSERT_FALSE(env_or_empty("KIVOTOS_WINDOWS_ZIP").empty())
        << "KIVOTOS_WINDOWS_ZIP is not set (make windows-check)";
    ASSERT_FALSE(env_or_empty("KIVOTOS_WINDOWS_CHECK_DIR").empty()) << "KIVOTOS_WINDOWS_CHECK_DIR is not set";
    ASSERT_FALSE(env_or_empty("KIVOTOS_WINE").empty()) << "KIVOTOS_WINE is not set";
    ASSERT_TRUE(wine_);
    ASSERT_FALSE(program_dir_.empty()) << "the package could not be unpacked";
    ASSERT_TRUE(fs::exists(exe())) << exe();
}

const fs::path& WindowsPackage::program_dir() {
    return program_dir_;
}

const Wine& WindowsPackage::wine() {
    return *wine_;
}

fs::path WindowsPackage::fresh_folder(const std::string& name) {
    const fs::path folder = program_dir_.parent_path() / name;
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder);
    return folder;
}

std::string WindowsPackage::protect(const std::string& key) {
    const std::string helper = env_or_empty("KIVOTOS_WIN32_HELPER");
    if (helper.empty()) {
        ADD_FAILURE() << "KIVOTOS_WIN32_HELPER is not set";
        return {};
    }
    RunOptions options;
    options.timeout = std::chrono::seconds(60);
    auto r = wine_->run(helper, {"--child", "protect", key}, options);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("dpapi:")) << r.out;
    return r.out;
}

std::map<std::string, std::string> WindowsPackage::describe(const std::string& mode, const fs::path& file,
                                                            std::string* printed) {
    RunOptions options;
    options.timeout = std::chrono::minutes(1);
    auto r = wine_->run(env_or_empty("KIVOTOS_WIN32_HELPER"), {"--child", mode, windows_path(file)}, options);
    EXPECT_EQ(r.status, 0) << mode << " " << file << ": " << r.out << r.err;
    if (printed) *printed = r.out;
    std::map<std::string, std::string> values;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (const auto eq = line.find('='); eq != std::string::npos && !values.contains(line.substr(0, eq)))
            values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

void WindowsPackage::write_clients(const fs::path& file, const std::vector<std::vector<std::string>>& rows) {
    std::string text =
        "\xEF\xBB\xBF"
        "client_folder_name,afm,aade_user_id,subscription_key,start_date,output_folder\r\n";
    for (const auto& row : rows) {
        std::string line;
        for (const auto& value : row) line += (line.empty() ? "" : ",") + value;
        text += line + "\r\n";
    }
    write_text_file(file, text);
}

RunResult WindowsPackage::run_program(const std::vector<std::string>& args, std::chrono::milliseconds timeout,
                                      std::map<std::string, std::string> env,
                                      std::optional<std::string> input) const {
    RunOptions options;
    options.timeout = timeout;
    options.stdin_text = std::move(input);
    options.cwd = program_dir_;
    if (sim) env.merge(sim->env());
    options.env = env;
    return wine_->run(exe(), args, options);
}

int WindowsPackage::expect_workbooks_read_back(const fs::path& folder) {
    int count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path().extension() != ".xlsx") continue;
        ++count;
        std::string error;
        auto book = read_xlsx(entry.path().string(), &error);
        EXPECT_TRUE(book) << entry.path() << ": " << error;
        if (!book) continue;
        EXPECT_FALSE(book->sheets.empty()) << entry.path();
        for (const auto& sheet : book->sheets)
            EXPECT_GE(sheet.max_row(), 1) << entry.path() << " " << sheet.name;
    }
    return count;
}

json sim_doc(const std::string& mark, const std::string& date, const std::string& counterpart_afm,
             const std::string& url) {
    return {{"mark", mark},
            {"issue_date", date},
            {"issuer_afm", "800000001"},
            {"issuer_name", "ΠΡΟΜΗΘΕΥΤΗΣ ΔΟΚΙΜΗΣ Α.Ε."},
            {"counterpart_afm", counterpart_afm},
            {"type", "1.1"},
            {"series", "Α"},
            {"aa", mark.substr(mark.size() - 3)},
            {"net", "100.00"},
            {"vat", "24.00"},
            {"gross", "124.00"},
            {"url", url}};
}

std::string iso_days_ago(int days) {
    return format_iso_date(add_days(local_date(), -days));
}

std::string dmy_days_ago(int days) {
    const std::string iso = iso_days_ago(days);
    return iso.substr(8, 2) + "/" + iso.substr(5, 2) + "/" + iso.substr(0, 4);
}

}  // namespace kivotos::test

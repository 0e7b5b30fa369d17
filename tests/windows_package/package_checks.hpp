#pragma once
// What every check of the Windows package shares: the zip unpacked once into a folder
// whose path has Greek letters and blanks, a Wine prefix, the simulator's settings as the
// Windows program sees them, and reading back the workbooks the program wrote.
//
// Set by scripts/windows/check.sh: KIVOTOS_WINDOWS_ZIP (the package),
// KIVOTOS_WINDOWS_CHECK_DIR (a folder of the build to work in), KIVOTOS_WINE (wine64),
// KIVOTOS_WIN32_HELPER (the Windows test program, which protects keys with DPAPI),
// KIVOTOS_SIM_BIN (kivotos-sim), KIVOTOS_XVFB (Xvfb).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/sim.hpp"
#include "windows_package/wine.hpp"

namespace kivotos::test {

class WindowsPackage : public ::testing::Test {
public:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

protected:
    void SetUp() override;

    // The unpacked program folder (…/Φάκελος δοκιμής με κενά/Kivotos).
    static const std::filesystem::path& program_dir();
    static std::filesystem::path exe() { return program_dir() / "kivotos.exe"; }
    static const Wine& wine();
    // A fresh folder for one check, beside the program folder (Greek name, blanks).
    static std::filesystem::path fresh_folder(const std::string& name);

    // The key in the protected form of the prefix's user (DPAPI, under Wine).
    static std::string protect(const std::string& key);
    // clients.csv as the window writes it (UTF-8 with BOM, CR LF).
    static void write_clients(const std::filesystem::path& file,
                              const std::vector<std::vector<std::string>>& rows);

    // Runs kivotos.exe with these arguments and the simulator's settings.
    RunResult run_program(const std::vector<std::string>& args, std::chrono::milliseconds timeout,
                          std::map<std::string, std::string> env = {},
                          std::optional<std::string> input = std::nullopt) const;

    // What Windows reads of a file, by the Windows test program's "describe-exe" and
    // "describe-shortcut" modes: its name=value lines (and, when asked, all it printed).
    static std::map<std::string, std::string> describe(const std::string& mode,
                                                       const std::filesystem::path& file,
                                                       std::string* printed = nullptr);

    // Every workbook under `folder` reads back whole with the project's xlsx reader;
    // returns how many there were.
    static int expect_workbooks_read_back(const std::filesystem::path& folder);

    std::unique_ptr<Sim> sim;

private:
    static std::filesystem::path check_dir_;
    static std::filesystem::path program_dir_;
    static std::unique_ptr<Wine> wine_;
};

// The value of an environment variable, or an empty text.
std::string env_or_empty(const char* name);

// A document of the simulator's myDATA list.
nlohmann::json sim_doc(const std::string& mark, const std::string& date, const std::string& counterpart_afm,
                       const std::string& url);

// The local date `days` before today, as YYYY-MM-DD; and in the form of the worker's
// command line, DD/MM/YYYY.
std::string iso_days_ago(int days);
std::string dmy_days_ago(int days);

}  // namespace kivotos::test

// What the zip holds, and a worker of it that ends at once under Wine.
#include <algorithm>
#include <iostream>

#include "app/app_constants.hpp"
#include "app/terms.hpp"
#include "support/temp_dir.hpp"
#include "windows_package/package_checks.hpp"

namespace kivotos::test {
namespace {

namespace fs = std::filesystem;

// A text file as Notepad wants it, back to plain UTF-8 with LF line ends.
std::string windows_text_to_plain(std::string text) {
    EXPECT_TRUE(text.starts_with("\xEF\xBB\xBF"));
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

TEST_F(WindowsPackage, HoldsTheProgramItsLibrariesAndTheTexts) {
    for (const char* file :
         {"kivotos.exe", "kivotos-window.dll", "kivotos-pdf-text.dll", "Qt6Core.dll", "Qt6Gui.dll",
          "Qt6Widgets.dll", "platforms/qwindows.dll", "libstdc++-6.dll", "libwinpthread-1.dll"})
        EXPECT_TRUE(fs::exists(program_dir() / file)) << file;
    int curl = 0, poppler = 0, icu = 0, xlsxwriter = 0;
    for (const auto& entry : fs::directory_iterator(program_dir())) {
        const std::string name = entry.path().filename().string();
        curl += name.starts_with("libcurl");
        poppler += name.find("poppler-cpp") != std::string::npos;
        icu += name.find("icuuc") != std::string::npos;
        xlsxwriter += name.find("xlsxwriter") != std::string::npos;
    }
    EXPECT_EQ(curl, 1);
    EXPECT_EQ(poppler, 1);
    EXPECT_EQ(icu, 1);
    EXPECT_EQ(xlsxwriter, 1);
    // Never a registry: unpacking a newer version over the folder keeps the clients.
    EXPECT_FALSE(fs::exists(program_dir() / "clients.csv"));

    const std::string readme = windows_text_to_plain(read_text_file(program_dir() / "README.txt"));
    for (const std::string_view part : {std::string_view("kivotos.exe"), std::string_view("Microsoft Edge"),
                                        std::string_view("Αποσυμπίεσε"), app::APP_VERSION})
        EXPECT_NE(readme.find(part), std::string::npos) << part;
    // The terms, word for word as the window shows them.
    EXPECT_EQ(windows_text_to_plain(read_text_file(program_dir() / "ΟΡΟΙ_ΧΡΗΣΗΣ.txt")),
              app::disclaimer_text());
}

TEST_F(WindowsPackage, WorkerThatEndsAtOnce) {
    // The help of the download worker: no library beyond the program's own is loaded.
    std::vector<long long> times;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        auto r = run_program({"--download", "--help"}, std::chrono::minutes(2));
        times.push_back(elapsed_ms(start));
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("--clients"), std::string::npos) << r.out;
    }
    std::sort(times.begin(), times.end());
    std::cout << "kivotos.exe --download --help under Wine: median " << times[times.size() / 2]
              << " ms (fastest " << times.front() << ", slowest " << times.back() << ")\n";
}

}  // namespace
}  // namespace kivotos::test

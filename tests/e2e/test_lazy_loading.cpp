// Which shared libraries the executable loads: a worker never loads the window's
// toolkit, and loads libcurl and poppler only when it fetches or reads a PDF.
#include <gtest/gtest.h>

#include "support/process_runner.hpp"
#include "support/temp_dir.hpp"

namespace kivotos {
namespace {

// The libraries the dynamic loader opened during a run (its LD_DEBUG=files report).
std::string loaded_libraries(const test::RunResult& r) {
    std::string files;
    for (std::size_t at = r.err.find("file="); at != std::string::npos; at = r.err.find("file=", at + 5))
        files += r.err.substr(at, r.err.find_first_of(" \n", at) - at) + "\n";
    return files;
}

TEST(LazyLoading, AWorkerThatEndsEarlyLoadsNoneOfTheHeavyLibraries) {
    test::TempDir dir{"lazy"};
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--download", "--clients", (dir / "missing.csv").string()},
          std::vector<std::string>{"--download", "--help"},
          std::vector<std::string>{"--period-download", "--help"}}) {
        std::vector<std::string> argv = {test::kivotos_bin().string()};
        argv.insert(argv.end(), args.begin(), args.end());
        test::RunOptions options;
        options.env = {{"LD_DEBUG", "files"}};
        const auto r = test::run_process(argv, options);
        const std::string files = loaded_libraries(r);
        // The report is there at all (the C library is always loaded).
        ASSERT_NE(files.find("libc.so"), std::string::npos) << r.err;
        for (const char* heavy : {"libQt6", "libcurl", "libpoppler", "kivotos-"})
            EXPECT_EQ(files.find(heavy), std::string::npos)
                << args[0] << " " << args[1] << " loaded " << heavy << ":\n"
                << files;
    }
}

TEST(LazyLoading, TheWindowWithoutItsModuleSaysWhatIsMissing) {
    test::TempDir dir{"lazy"};
    const auto exe = dir / test::kivotos_bin().filename();
    std::filesystem::copy_file(test::kivotos_bin(), exe);
    test::RunOptions options;
    options.env = {{"QT_QPA_PLATFORM", "offscreen"}};
    const auto r = test::run_process({exe.string()}, options);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("The window could not be started: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("kivotos-window.so"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace kivotos

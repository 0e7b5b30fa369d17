// The real executable started as the window: the window comes from its module, which
// lies beside the executable as installed.
#include <gtest/gtest.h>

#include "app/app_paths.hpp"
#include "app/terms.hpp"
#include "platform/platform.hpp"
#include "support/process_runner.hpp"
#include "support/temp_dir.hpp"

namespace kivotos::app {
namespace {

// Also as the start at sign-in starts it: minimised, which the worker dispatch must
// not take for a worker's option.
TEST(WindowModule, TheInstalledExecutableOpensAndPaintsItsWindow) {
    if (std::getenv("KIVOTOS_BIN") == nullptr) GTEST_SKIP() << "KIVOTOS_BIN not set";
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {"--minimized"}}) {
        SCOPED_TRACE(arguments.empty() ? "plain" : arguments[0]);
        test::TempDir app{"window-module"};
        const auto exe = test::install_kivotos(app.path());
        const auto local = app / "local";
        // Terms already accepted, so that no dialog waits for a click.
        ASSERT_TRUE(record_acceptance(accept_file_for(platform::from_path(local), {}, app.path()),
                                      "2026-01-01T00:00:00"));
        test::RunOptions options;
        options.env = {{"LOCALAPPDATA", platform::from_path(local)},
                       {"KIVOTOS_QUIT_AFTER_FIRST_PAINT", "1"},
                       {"QT_QPA_PLATFORM", "offscreen"}};
        options.timeout = std::chrono::seconds(30);
        std::vector<std::string> command = {exe.string()};
        command.insert(command.end(), arguments.begin(), arguments.end());
        const auto r = test::run_process(command, options);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 0) << r.err;
        // It made the empty registry in its own folder, as a window start does.
        EXPECT_TRUE(std::filesystem::exists(app / "clients.csv"));
    }
}

}  // namespace
}  // namespace kivotos::app

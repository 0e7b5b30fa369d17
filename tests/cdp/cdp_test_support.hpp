#pragma once
// One headless browser shared by the tests of this folder (launching costs more
// than most tests), and the skip when no browser is installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "cdp/browser.hpp"
#include "cdp/browser_discovery.hpp"
#include "platform/platform.hpp"

namespace kivotos::test {

inline std::optional<std::filesystem::path> installed_browser() {
    return cdp::find_browser();
}

#define SKIP_WITHOUT_BROWSER()                                                                         \
    do {                                                                                               \
        if (!::kivotos::test::installed_browser())                                                     \
            GTEST_SKIP() << "no Chromium or Edge installed (install chromium or set KIVOTOS_BROWSER)"; \
    } while (0)

inline cdp::LaunchOptions test_launch_options() {
    cdp::LaunchOptions options;
    options.executable = *installed_browser();
    options.profile_parent = platform::temp_dir();
    options.call_timeout = std::chrono::milliseconds(15000);
    return options;
}

}  // namespace kivotos::test

#pragma once
// Which Chromium-family browser to drive.
#include <filesystem>
#include <optional>

namespace kivotos::cdp {

// KIVOTOS_BROWSER when set (and naming a file); otherwise Edge's usual place on
// Windows; otherwise the first of microsoft-edge, chromium, google-chrome on PATH.
std::optional<std::filesystem::path> find_browser();

// The package or program a user installs to get the browser, for messages.
const char* browser_install_hint();

}  // namespace kivotos::cdp

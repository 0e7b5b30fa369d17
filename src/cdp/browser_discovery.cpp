#include "cdp/browser_discovery.hpp"

#include <string>
#include <system_error>

#include "platform/platform.hpp"

namespace kivotos::cdp {

std::optional<std::filesystem::path> find_browser() {
    if (const auto configured = platform::environment_value("KIVOTOS_BROWSER")) {
        auto path = platform::to_path(*configured);
        std::error_code ec;
        if (std::filesystem::is_regular_file(path, ec)) return path;
        if (!path.has_parent_path()) return platform::find_on_path(*configured);
        return std::nullopt;
    }
    // Edge first (on Windows the one users have); the Chromium family after it.
    if (auto edge = platform::find_edge_executable()) return edge;
    for (const char* name : {"chromium", "google-chrome"})
        if (auto found = platform::find_on_path(name)) return found;
    return std::nullopt;
}

const char* browser_install_hint() {
#ifdef _WIN32
    return "winget install Microsoft.Edge";
#else
    return "sudo apt-get install chromium";
#endif
}

}  // namespace kivotos::cdp

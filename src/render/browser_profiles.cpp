#include "render/browser_profiles.hpp"

#include <set>
#include <system_error>

#include "platform/platform.hpp"

namespace kivotos::render {

namespace {
// Image names of the browsers we may have launched; their command lines name the
// profile folders in use.
const std::vector<std::string> BROWSER_IMAGE_NAMES = {"msedge.exe", "msedge", "chromium", "chrome",
                                                      "chrome.exe"};

std::optional<std::vector<std::string>> running_browser_command_lines() {
    std::vector<std::string> all;
    for (const auto& name : BROWSER_IMAGE_NAMES) {
        auto lines = platform::command_lines_of(name);
        if (!lines) return std::nullopt;
        all.insert(all.end(), lines->begin(), lines->end());
    }
    return all;
}
}  // namespace

void cleanup_browser_profiles() {
    cleanup_browser_profiles(platform::temp_dir());
}

void cleanup_browser_profiles(const std::filesystem::path& temp_dir) {
    cleanup_browser_profiles(temp_dir, running_browser_command_lines);
}

void cleanup_browser_profiles(const std::filesystem::path& temp_dir, const CommandLineQuery& query) {
    std::vector<std::filesystem::path> folders;
    std::error_code ec;
    std::filesystem::directory_iterator it(temp_dir, ec), end;
    if (ec) return;
    for (; it != end; it.increment(ec)) {
        if (ec) return;
        std::error_code type_ec;
        if (!it->is_directory(type_ec)) continue;
        auto name = platform::from_path(it->path().filename());
        if (name.rfind(BROWSER_PROFILE_PREFIX, 0) == 0) folders.push_back(it->path());
    }
    if (folders.empty()) return;
    // Without the list of running browsers we cannot tell which folders are in use.
    auto lines = query();
    if (!lines) return;
    for (const auto& folder : folders) {
        auto name = platform::from_path(folder.filename());
        bool in_use = false;
        for (const auto& line : *lines)
            if (line.find(name) != std::string::npos) in_use = true;
        if (in_use) continue;
        platform::remove_tree(folder);
    }
}

}  // namespace kivotos::render

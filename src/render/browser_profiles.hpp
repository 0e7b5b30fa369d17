#pragma once
// The throw-away profile folders of the browsers we launch, and their removal.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivotos::render {

// Throw-away profile folders of the browsers we launch live in the temporary folder
// under this prefix; nothing else there is ever removed.
inline constexpr std::string_view BROWSER_PROFILE_PREFIX = "kivotos-browser-profile-";
inline constexpr std::string_view BROWSER_PROFILE_GLOB = "kivotos-browser-profile-*";

// Removes profile folders under `temp_dir` (default: the user's temporary folder)
// whose names match BROWSER_PROFILE_GLOB and that no running browser names in its
// command line. When the running processes cannot be listed, nothing is removed.
void cleanup_browser_profiles();
void cleanup_browser_profiles(const std::filesystem::path& temp_dir);
// The same with the query of running browsers' command lines given (nothing: the
// query failed).
using CommandLineQuery = std::function<std::optional<std::vector<std::string>>()>;
void cleanup_browser_profiles(const std::filesystem::path& temp_dir, const CommandLineQuery& query);

}  // namespace kivotos::render

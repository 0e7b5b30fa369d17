#include "app/app_paths.hpp"

#include <cstdlib>
#include <fstream>
#include <system_error>

#include "app/app_constants.hpp"
#include "platform/platform.hpp"

namespace kivotos::app {
namespace fs = std::filesystem;

namespace {

// Writing a probe file is the only test that holds for ACLs, read-only mounts and
// installed packages alike.
bool folder_writable(const fs::path& dir) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return false;
    const fs::path probe = dir / ".kivotos_write_probe";
    {
        std::ofstream out(probe, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out << "x";
        if (!out) return false;
    }
    fs::remove(probe, ec);
    return true;
}

}  // namespace

fs::path choose_base_dir(const fs::path& exe_dir, const fs::path& user_data_dir) {
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(exe_dir, ec);
    if (ec) resolved = exe_dir;
    if (folder_writable(resolved) || user_data_dir.empty()) return resolved;
    fs::path fallback = user_data_dir / std::string(APP_NAME);
    fs::create_directories(fallback, ec);
    return fallback;
}

fs::path accept_file_for(const std::optional<std::string>& localappdata,
                         const std::optional<std::string>& appdata, const fs::path& base_dir) {
    const fs::path tail = fs::path(std::string(APP_NAME)) / std::string(ACCEPT_FILE);
    if (localappdata && !localappdata->empty()) return platform::to_path(*localappdata) / tail;
    if (appdata && !appdata->empty()) return platform::to_path(*appdata) / tail;
    return base_dir / std::string(ACCEPT_FILE_FALLBACK);
}

std::optional<std::string> env_value(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

}  // namespace kivotos::app

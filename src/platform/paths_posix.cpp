// Folders and program look-up on Linux.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/platform.hpp"

namespace kivotos::platform {
namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

bool is_executable_file(const std::filesystem::path& p) {
    struct stat st {};
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(p.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<std::string> environment_value(std::string_view name) {
    const std::string value = env(std::string(name).c_str());
    if (value.empty()) return std::nullopt;
    return value;
}

std::filesystem::path executable_dir() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::filesystem::current_path(ec);
    return exe.parent_path();
}

std::filesystem::path user_data_dir() {
    // The XDG rules: a relative XDG_DATA_HOME is invalid and ignored.
    std::string xdg = env("XDG_DATA_HOME");
    if (!xdg.empty() && xdg.front() == '/') return xdg;
    std::string home = env("HOME");
    if (home.empty()) return temp_dir();
    return std::filesystem::path(home) / ".local" / "share";
}

std::filesystem::path temp_dir() {
    std::error_code ec;
    auto p = std::filesystem::temp_directory_path(ec);
    return ec ? std::filesystem::path("/tmp") : p;
}

std::filesystem::path short_temp_dir() {
    // Room for Chromium's ".org.chromium.Chromium.XXXXXX/SingletonSocket" below it.
    constexpr std::size_t LONGEST = 60;
    auto dir = temp_dir();
    if (dir.native().size() <= LONGEST) return dir;
    std::error_code ec;
    return std::filesystem::is_directory("/tmp", ec) ? std::filesystem::path("/tmp") : dir;
}

std::optional<std::filesystem::path> find_on_path(std::string_view name) {
    if (name.empty()) return std::nullopt;
    if (name.find('/') != std::string_view::npos) {
        std::filesystem::path p{std::string(name)};
        return is_executable_file(p) ? std::optional(p) : std::nullopt;
    }
    std::string path = env("PATH");
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        std::string dir = path.substr(start, end - start);
        if (!dir.empty()) {
            auto candidate = std::filesystem::path(dir) / std::string(name);
            if (is_executable_file(candidate)) return candidate;
        }
        start = end + 1;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> find_edge_executable() {
    for (const char* name :
         {"microsoft-edge", "microsoft-edge-stable", "microsoft-edge-beta", "microsoft-edge-dev"})
        if (auto p = find_on_path(name)) return p;
    return std::nullopt;
}

}  // namespace kivotos::platform

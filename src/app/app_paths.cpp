#include "app/app_paths.hpp"

#include <cstdlib>
#include <system_error>

#include "app/app_constants.hpp"
#include "download_invoices/app_folder.hpp"
#include "platform/platform.hpp"

namespace kivotos::app {
namespace fs = std::filesystem;

fs::path choose_base_dir(const fs::path& exe_dir, const fs::path& user_data_dir) {
    return download::choose_app_folder(exe_dir, user_data_dir);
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

#include "app/app_paths.hpp"

#include <QCoreApplication>

#include <system_error>

#include "app/app_constants.hpp"
#include "office/app_folder.hpp"
#include "platform/platform.hpp"

namespace kivotos::app {
namespace fs = std::filesystem;

fs::path choose_base_dir(const fs::path& exe_dir, const fs::path& user_data_dir) {
    return office::choose_app_folder(exe_dir, user_data_dir);
}

fs::path accept_file_for(const std::optional<std::string>& localappdata,
                         const std::optional<std::string>& appdata, const fs::path& base_dir) {
    const fs::path tail = platform::to_path(APP_NAME) / platform::to_path(ACCEPT_FILE);
    if (localappdata && !localappdata->empty()) return platform::to_path(*localappdata) / tail;
    if (appdata && !appdata->empty()) return platform::to_path(*appdata) / tail;
    return base_dir / platform::to_path(ACCEPT_FILE_FALLBACK);
}

std::optional<std::string> env_value(const char* name) {
    return platform::environment_value(name);
}

AppPaths default_paths() {
    AppPaths paths;
    const auto exe = platform::to_path(QCoreApplication::applicationFilePath().toStdString());
    const auto exe_dir = exe.parent_path();
    const auto user_dir = platform::user_data_dir();
    paths.base_dir = choose_base_dir(exe_dir, user_dir);
    // The program is not packed into one file: its own read-only files lie beside it.
    paths.resource_dir = exe_dir;
    paths.accept_file = accept_file_for(env_value("LOCALAPPDATA"), env_value("APPDATA"), paths.base_dir);
    paths.executable = exe;
    return paths;
}

}  // namespace kivotos::app

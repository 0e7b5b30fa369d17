#pragma once
// Where the window keeps its files.
#include <filesystem>
#include <optional>
#include <string>

namespace kivotos::app {

// Everything the window needs to know about its surroundings; tests build one that
// points at a temporary folder and at the built executable.
struct AppPaths {
    std::filesystem::path base_dir;      // the application (data) folder
    std::filesystem::path resource_dir;  // read-only files: icon, logo
    std::filesystem::path accept_file;   // the acceptance record
    std::filesystem::path executable;    // the program started as worker for every job
};

// The application folder by the rule the workers share (office::choose_app_folder):
// the executable's folder when it is writable, else the per-user data folder "Kivotos".
std::filesystem::path choose_base_dir(const std::filesystem::path& exe_dir,
                                      const std::filesystem::path& user_data_dir);

// Location of the acceptance record: LOCALAPPDATA, else APPDATA (each +
// "Kivotos/accepted.txt"), else a hidden file in the application folder.
std::filesystem::path accept_file_for(const std::optional<std::string>& localappdata,
                                      const std::optional<std::string>& appdata,
                                      const std::filesystem::path& base_dir);

// The value of an environment variable, nothing when unset or empty.
std::optional<std::string> env_value(const char* name);

// The paths of the running program (needs the application object).
AppPaths default_paths();

}  // namespace kivotos::app

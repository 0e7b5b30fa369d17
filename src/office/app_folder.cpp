/*
 * Picks the application folder by trying to write next to the executable and falling back to the
 * per-user data folder.
 */
#include "office/app_folder.hpp"

#include <fstream>
#include <string>
#include <system_error>

#include "platform/platform.hpp"

namespace kivotos::office {
namespace fs = std::filesystem;

namespace {

// Writing a probe file is the only test that holds for ACLs, read-only mounts and
// installed packages alike.
bool folder_writable(const fs::path& dir) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return false;
    const fs::path probe = dir / ".kivotos_write_probe";
    {
        // The inner scope closes the file before it is removed, since Windows normally refuses to
        // delete an open one.
        std::ofstream out(probe, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out << "x";
        if (!out) return false;
    }
    fs::remove(probe, ec);
    return true;
}

}  // namespace

fs::path choose_app_folder(const fs::path& exe_dir, const fs::path& user_data_dir) {
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(exe_dir, ec);
    if (ec) resolved = exe_dir;
    // Without a user data folder there is nothing to fall back to, so the executable's folder is
    // returned even when the probe failed.
    if (folder_writable(resolved) || user_data_dir.empty()) return resolved;
    fs::path fallback = user_data_dir / platform::to_path(USER_APP_FOLDER);
    fs::create_directories(fallback, ec);
    return fallback;
}

fs::path app_folder() {
    return choose_app_folder(platform::executable_dir(), platform::user_data_dir());
}

}  // namespace kivotos::office

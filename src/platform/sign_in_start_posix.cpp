// Start at sign-in through an XDG autostart entry.
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/platform.hpp"
#include "platform/sign_in_start.hpp"

namespace kivotos::platform {
namespace {
namespace fs = std::filesystem;

void set_error(std::string* error, const std::string& text) {
    if (error) *error = text;
}

// $XDG_CONFIG_HOME, or ~/.config; a relative XDG_CONFIG_HOME is invalid and ignored.
std::optional<fs::path> config_home() {
    if (auto xdg = environment_value("XDG_CONFIG_HOME"); xdg && xdg->front() == '/') return fs::path(*xdg);
    if (auto home = environment_value("HOME")) return fs::path(*home) / ".config";
    return std::nullopt;
}

std::optional<fs::path> entry_file(std::string_view entry) {
    auto home = config_home();
    if (!home) return std::nullopt;
    std::string name;
    for (const char c : entry) name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return *home / "autostart" / (name + ".desktop");
}

std::optional<std::string> entry_text(const fs::path& executable, const std::vector<std::string>& arguments,
                                      std::string_view entry, std::string* error) {
    if (!executable.is_absolute()) {
        set_error(error, "the program's path is not a full path: " + from_path(executable));
        return std::nullopt;
    }
    auto exec = desktop_exec_value(from_path(executable), arguments, error);
    if (!exec) return std::nullopt;
    return "[Desktop Entry]\nType=Application\nName=" + std::string(entry) + "\nExec=" + *exec +
           "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
}

}  // namespace

bool register_sign_in_start(const fs::path& executable, const std::vector<std::string>& arguments,
                            std::string* error, std::string_view entry) {
    const auto text = entry_text(executable, arguments, entry, error);
    if (!text) return false;
    const auto file = entry_file(entry);
    if (!file) {
        set_error(error, "neither XDG_CONFIG_HOME nor HOME is set");
        return false;
    }
    std::error_code ec;
    fs::create_directories(file->parent_path(), ec);
    if (ec) {
        set_error(error, from_path(file->parent_path()) + ": " + ec.message());
        return false;
    }
    // Through a work file that is no entry itself (it does not end in ".desktop"), so
    // that a session starting meanwhile sees the old entry or the new one, never half.
    fs::path temporary = *file;
    temporary += ".tmp";
    const SyncedWrite written = write_file_synced(temporary, *text, false);
    if (written.outcome != WriteOutcome::written) {
        set_error(error, from_path(temporary) + ": " + written.error);
        fs::remove(temporary, ec);
        return false;
    }
    fs::rename(temporary, *file, ec);
    if (ec) {
        set_error(error, from_path(*file) + ": " + ec.message());
        fs::remove(temporary, ec);
        return false;
    }
    return true;
}

bool unregister_sign_in_start(std::string* error, std::string_view entry) {
    const auto file = entry_file(entry);
    if (!file) return true;  // with no configuration folder there is no entry either
    std::error_code ec;
    fs::remove(*file, ec);
    if (ec) {
        set_error(error, from_path(*file) + ": " + ec.message());
        return false;
    }
    return true;
}

bool sign_in_start_registered(const fs::path& executable, const std::vector<std::string>& arguments,
                              std::string_view entry) {
    const auto file = entry_file(entry);
    const auto expected = entry_text(executable, arguments, entry, nullptr);
    if (!file || !expected) return false;
    std::ifstream in(*file, std::ios::binary);
    if (!in) return false;
    std::ostringstream content;
    content << in.rdbuf();
    return content.str() == *expected;
}

}  // namespace kivotos::platform

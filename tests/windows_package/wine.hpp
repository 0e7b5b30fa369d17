#pragma once
// Runs the Windows package under Wine for `make windows-check`: a Wine prefix of the
// check folder, Windows paths for our files, and a virtual display (Xvfb) for the window.
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/process_runner.hpp"

namespace kivotos::test {

class Wine {
public:
    // `wine` is wine64; the prefix is made on first use and then reused.
    Wine(std::filesystem::path wine, std::filesystem::path prefix);

    // Prepares the prefix if it is not ready (the first time takes about half a minute).
    void prepare() const;
    // Ends every process of the prefix and waits for Wine's server to go.
    void stop() const;
    // Waits (at most `timeout`) until every process of the prefix has ended on its own,
    // and Wine's server with them; false when they did not.
    bool wait_idle(std::chrono::milliseconds timeout) const;

    // The environment every program of the prefix gets, on top of `extra`.
    std::map<std::string, std::string> env(const std::map<std::string, std::string>& extra = {}) const;
    // Runs a Windows program to its end; `options.env` is added to env().
    RunResult run(const std::filesystem::path& exe, const std::vector<std::string>& args,
                  RunOptions options = {}) const;
    // The user's local application-data folder inside the prefix (LOCALAPPDATA).
    std::filesystem::path local_app_data() const;
    // The user's folders inside the prefix: the profile, and its Desktop and Start menu.
    std::filesystem::path user_profile() const;
    std::filesystem::path desktop() const { return user_profile() / "Desktop"; }
    std::filesystem::path start_menu_programs() const;
    // A registry key's values (user.reg or system.reg of the prefix, as Wine's server
    // saved them): name to value, strings unquoted, other types as written.
    std::map<std::string, std::string> registry_values(const std::string& hive, const std::string& key) const;

    const std::filesystem::path& prefix() const { return prefix_; }

private:
    std::filesystem::path wine_;
    std::filesystem::path server_;
    std::filesystem::path prefix_;
};

// The path as Windows programs under Wine see it (drive Z: is the Linux root).
std::string windows_path(const std::filesystem::path& path);

// A virtual X display whose screen is also a file (Xvfb -fbdir), for the window.
class VirtualDisplay {
public:
    explicit VirtualDisplay(const std::filesystem::path& frame_dir);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool running() const { return pid_ > 0; }
    std::string display() const { return ":" + std::to_string(number_); }
    // The screen as an XWD image (Xvfb keeps it up to date in a file).
    std::filesystem::path screen_file() const { return frame_dir_ / "Xvfb_screen0"; }

private:
    std::filesystem::path frame_dir_;
    int number_ = 0;
    long pid_ = -1;
};

// Milliseconds since `start`, for the figures the checks print.
long long elapsed_ms(std::chrono::steady_clock::time_point start);

}  // namespace kivotos::test

#pragma once
// A launched headless browser with its throw-away profile folder. Pages are made
// here, each in a fresh browser context of its own.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "cdp/connection.hpp"
#include "platform/platform.hpp"

namespace kivotos::cdp {

class Page;

struct LaunchOptions {
    std::filesystem::path executable;
    // Folder that receives the profile folder "<profile_prefix><unique part>".
    std::filesystem::path profile_parent;
    std::string profile_prefix = "kivotos-browser-profile-";
    // The browser's own temporary folder (TMPDIR), when it must not be this process's.
    std::filesystem::path temp_dir;
    std::chrono::milliseconds launch_timeout{30000};
    std::chrono::milliseconds call_timeout{30000};
};

// The switches we start the browser with (headless, pipe, profile, network quiet).
std::vector<std::string> browser_arguments(const std::filesystem::path& profile_dir);

class Browser {
public:
    // Throws Error(launch) when the browser cannot be started or does not answer.
    static std::unique_ptr<Browser> launch(const LaunchOptions& options);
    // Ends a browser that was not closed (killing it when it does not go) and
    // removes its profile folder.
    ~Browser();
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;

    // A page in a fresh browser context (no cookies or storage shared), downloads
    // allowed into a folder of ours: the one prepared in the background when there
    // is one, else a new one.
    std::unique_ptr<Page> new_page();
    // Starts making the next page in the background, unless one is on its way.
    // Starting a page's renderer is the slowest part of a new page; called once the
    // current page has loaded, it does not compete with that page's navigation.
    void prepare_next_page();

    // Asks the browser to close and waits up to `limit`; kills it after that.
    void close(std::chrono::milliseconds limit);

    platform::Pid pid() const { return pid_; }
    // Executable file name of the running main process (what a process look-up shows).
    const std::string& image_name() const { return image_name_; }
    const std::filesystem::path& profile_dir() const { return profile_dir_; }
    Connection& connection() { return *connection_; }
    std::chrono::milliseconds call_timeout() const { return call_timeout_; }

private:
    Browser() = default;
    std::unique_ptr<Page> create_page();
    void drop_spare();

    std::unique_ptr<Connection> connection_;
    std::future<std::unique_ptr<Page>> spare_;
    platform::Pid pid_ = 0;
    std::string image_name_;
    std::filesystem::path profile_dir_;
    std::chrono::milliseconds call_timeout_{30000};
    std::atomic<int> next_page_{0};
};

}  // namespace kivotos::cdp

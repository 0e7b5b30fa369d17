#pragma once
// Runs an executable to its end for a test and captures what it wrote.
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kivotos::test {

struct RunOptions {
    std::filesystem::path cwd;                 // empty: the test's working folder
    std::map<std::string, std::string> env;    // added to (or replacing in) our environment
    std::chrono::milliseconds timeout{60000};  // the child is killed after this
    std::optional<std::string> stdin_text;     // nothing: the null device
};

struct RunResult {
    int status = -1;  // exit status; 128 + signal when a signal ended it; -1 when not started
    bool timed_out = false;
    std::string out;  // standard output
    std::string err;  // standard error

    // Standard output split into lines (line ends removed).
    std::vector<std::string> out_lines() const;
    // The message of the last log line ("[time] message" without its time), or "".
    std::string last_log_message() const;
    // Log messages in order (time stamps removed); event lines excluded.
    std::vector<std::string> log_messages() const;
    // The JSON text of every event line (prefix removed), in order.
    std::vector<std::string> event_lines() const;
};

// Our environment with `extra` added (or replacing), as NAME=value strings for execve.
std::vector<std::string> environment_with(const std::map<std::string, std::string>& extra);
// Pointers to `strings` and a null pointer after them, as execve takes them.
std::vector<char*> null_terminated(std::vector<std::string>& strings);

// `args[0]` is the program path.
RunResult run_process(const std::vector<std::string>& args, const RunOptions& options = {});

// The path of the built kivotos executable (KIVOTOS_BIN); the test fails when unset.
std::filesystem::path kivotos_bin();

// Installs the built executable into `folder` as it is shipped: with the modules it
// opens (kivotos-*.so) beside it. Returns the installed executable's path.
std::filesystem::path install_kivotos(const std::filesystem::path& folder);

}  // namespace kivotos::test

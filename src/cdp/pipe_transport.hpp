#pragma once
// The browser process and the two pipes of --remote-debugging-pipe: we write
// NUL-terminated JSON messages to its descriptor 3 and read its answers from its
// descriptor 4 (the platform layer sets them up on Windows too).
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace kivotos::cdp {

class PipeTransport {
public:
    // Starts `executable` with `arguments` (the pipe switch included by the caller) and
    // the given environment variables set. Throws Error(launch) when the process cannot
    // start.
    static std::unique_ptr<PipeTransport> launch(const std::filesystem::path& executable,
                                                 const std::vector<std::string>& arguments,
                                                 const platform::Environment& environment = {});
    ~PipeTransport();
    PipeTransport(const PipeTransport&) = delete;
    PipeTransport& operator=(const PipeTransport&) = delete;

    // Writes one message; false when the pipe is closed.
    bool send(const std::string& message);
    // Blocks for the next message; nothing once the browser closed its end. Only one
    // thread (the connection's reader) calls it.
    std::optional<std::string> receive();

    // Closes our writing end, which tells the browser to exit, and waits up to
    // `grace` for it; a browser still running then is killed with its process tree.
    // The process is collected either way.
    void shut_down(std::chrono::milliseconds grace);
    // Whether the browser process has not ended yet (collecting it when it has).
    bool running();

    platform::Pid pid() const { return child_.pid; }

private:
    explicit PipeTransport(platform::PipedChild child) : child_(child) {}
    bool wait_exit(std::chrono::milliseconds limit);

    platform::PipedChild child_;
    std::string buffer_;
    std::mutex write_mutex_;
    std::mutex reap_mutex_;
    bool exited_ = false;
};

}  // namespace kivotos::cdp

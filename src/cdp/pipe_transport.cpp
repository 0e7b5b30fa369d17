#include "cdp/pipe_transport.hpp"

#include "cdp/error.hpp"

namespace kivotos::cdp {

std::unique_ptr<PipeTransport> PipeTransport::launch(const std::filesystem::path& executable,
                                                     const std::vector<std::string>& arguments,
                                                     const platform::Environment& environment) {
    std::vector<std::string> args;
    args.push_back(platform::from_path(executable));
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::string error;
    auto child = platform::spawn_with_pipes(args, &error, environment);
    if (!child) throw Error(ErrorKind::launch, error.empty() ? "cannot start the browser" : error);
    return std::unique_ptr<PipeTransport>(new PipeTransport(*child));
}

PipeTransport::~PipeTransport() {
    shut_down(std::chrono::milliseconds(2000));
    platform::pipe_close(child_.from_child);
}

bool PipeTransport::send(const std::string& message) {
    std::string framed = message;
    framed.push_back('\0');
    // Messages from several threads must not interleave on the pipe.
    std::lock_guard lock(write_mutex_);
    if (child_.to_child < 0) return false;
    return platform::pipe_write(child_.to_child, framed);
}

std::optional<std::string> PipeTransport::receive() {
    for (;;) {
        auto end = buffer_.find('\0');
        if (end != std::string::npos) {
            std::string message = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            return message;
        }
        char chunk[65536];
        auto n = platform::pipe_read(child_.from_child, chunk, sizeof chunk);
        if (n <= 0) return std::nullopt;
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

bool PipeTransport::wait_exit(std::chrono::milliseconds limit) {
    std::lock_guard lock(reap_mutex_);
    if (!exited_ && platform::wait_child(child_.pid, limit)) exited_ = true;
    return exited_;
}

void PipeTransport::shut_down(std::chrono::milliseconds grace) {
    {
        std::lock_guard lock(write_mutex_);
        platform::pipe_close(child_.to_child);
        child_.to_child = -1;
    }
    if (wait_exit(grace)) return;
    {
        std::lock_guard lock(reap_mutex_);
        // Never signal a pid we have collected: it may belong to someone else by now.
        if (!exited_) platform::kill_process_tree(child_.pid);
    }
    wait_exit(std::chrono::milliseconds(5000));
}

bool PipeTransport::running() {
    return !wait_exit(std::chrono::milliseconds(0));
}

}  // namespace kivotos::cdp

/*
 * Runs a program with its three standard streams on pipes, collects both outputs until they end or
 * time runs out, and turns the way it ended into one status number. The methods of the result then
 * pick log messages and event lines out of the captured standard output. The helpers for the
 * environment and the argument pointers build what execve needs before the fork.
 */
#include "support/process_runner.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/log_lines.hpp"

extern char** environ;

namespace kivotos::test {
namespace {

// A line feed at the very end adds no empty line, while empty lines in between are kept:
// "a\r\n\nb\n" gives "a", "" and "b".
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

constexpr std::string_view EVENT_PREFIX = "@@EVENT@@ ";

}  // namespace

std::vector<std::string> RunResult::out_lines() const {
    return split_lines(out);
}

// Event lines drop out by themselves, since they start with "@" and a stamp starts with "[".
std::vector<std::string> RunResult::log_messages() const {
    std::vector<std::string> messages;
    for (const auto& line : out_lines())
        if (auto m = stamped_message(line)) messages.push_back(*m);
    return messages;
}

std::string RunResult::last_log_message() const {
    const auto messages = log_messages();
    return messages.empty() ? std::string() : messages.back();
}

std::vector<std::string> RunResult::event_lines() const {
    std::vector<std::string> events;
    for (const auto& line : out_lines())
        if (line.starts_with(EVENT_PREFIX)) events.push_back(line.substr(EVENT_PREFIX.size()));
    return events;
}

std::vector<std::string> environment_with(const std::map<std::string, std::string>& extra) {
    std::map<std::string, std::string> env_map;
    for (char** e = environ; *e; ++e) {
        const std::string kv = *e;
        // Only the first "=" separates, so a value may contain more of them: "A=b=c" is A with the
        // value "b=c".
        const auto eq = kv.find('=');
        if (eq != std::string::npos) env_map[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    // Applied last so that the given values win; the map keeps one entry per name.
    for (const auto& [k, v] : extra) env_map[k] = v;
    std::vector<std::string> env_strings;
    for (const auto& [k, v] : env_map) env_strings.push_back(k + "=" + v);
    return env_strings;
}

// The pointers lead into the given strings, which must outlive the result and stay unchanged while
// it is used.
std::vector<char*> null_terminated(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (auto& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

RunResult run_process(const std::vector<std::string>& args, const RunOptions& options) {
    RunResult result;
    if (args.empty()) return result;
    int out_pipe[2], err_pipe[2], in_pipe[2];
    // Close-on-exec keeps the original pipe ends out of the program. The copies that dup2 makes do
    // not carry the flag, so 0, 1 and 2 survive the exec.
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0 ||
        pipe2(in_pipe, O_CLOEXEC) != 0) {
        result.err = std::strerror(errno);
        return result;
    }

    // Everything the child needs is prepared before fork (no allocation after it).
    std::vector<std::string> env_strings = environment_with(options.env);
    const std::vector<char*> envp = null_terminated(env_strings);
    std::vector<std::string> arg_copy = args;
    const std::vector<char*> argv = null_terminated(arg_copy);
    const std::string cwd = options.cwd.string();

    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        // A group of its own lets a timeout end the program together with whatever it started,
        // without touching the test.
        setpgid(0, 0);
        // After the fork only _exit is used, so the test's exit handlers and buffered output do
        // not run twice. A bad folder shows up as status 126, a failed exec as 127.
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // The parent must drop its copies of the child's ends, or the reads below would never see the
    // end of the output.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (pid < 0) {
        close(in_pipe[1]);
        close(out_pipe[0]);
        close(err_pipe[0]);
        return result;
    }
    if (options.stdin_text) {
        const std::string& text = *options.stdin_text;
        std::size_t off = 0;
        while (off < text.size()) {
            const ssize_t n = write(in_pipe[1], text.data() + off, text.size() - off);
            if (n <= 0) break;
            off += static_cast<std::size_t>(n);
        }
    }
    // Closing gives the child the end of its input, at once when no text was given.
    close(in_pipe[1]);

    const auto deadline = std::chrono::steady_clock::now() + options.timeout;
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    int open_count = 2;
    char buf[65536];
    while (open_count > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timed_out = true;
            // The group takes in the child's own children. The second kill covers the moment
            // before the child has made its group.
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            break;
        }
        const int r = poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (r < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            // A hang-up counts as ready too: there may be output left to read, and after it read
            // returns 0, which closes the stream.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                (i == 0 ? result.out : result.err).append(buf, static_cast<std::size_t>(n));
            } else {
                close(fds[i].fd);
                // poll skips negative descriptors, so the other stream can go on alone.
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) close(f.fd);
    int wstatus = 0;
    // A signal can interrupt the wait, so it is repeated; it also collects the child after a
    // timeout, whose status is then normally 128 + 9 = 137.
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(wstatus))
        result.status = WEXITSTATUS(wstatus);
    else if (WIFSIGNALED(wstatus))
        result.status = 128 + WTERMSIG(wstatus);
    return result;
}

std::filesystem::path kivotos_bin() {
    const char* bin = std::getenv("KIVOTOS_BIN");
    if (!bin || !*bin) {
        // This marks the test as failed but does not stop it, so the caller goes on with an empty
        // path.
        ADD_FAILURE() << "KIVOTOS_BIN is not set";
        return {};
    }
    return bin;
}

std::filesystem::path install_kivotos(const std::filesystem::path& folder) {
    const auto bin = kivotos_bin();
    for (const auto& entry : std::filesystem::directory_iterator(bin.parent_path())) {
        const std::string name = entry.path().filename().string();
        // rfind with position 0 tests only the start of the name.
        if (name.rfind("kivotos-", 0) == 0 && entry.path().extension() == ".so")
            std::filesystem::copy_file(entry.path(), folder / name);
    }
    // copy_file throws when the target exists, so the folder must not already hold an
    // installation.
    std::filesystem::copy_file(bin, folder / bin.filename());
    return folder / bin.filename();
}

}  // namespace kivotos::test

// A child joined by pipes on its descriptors 3 and 4 (Chromium's pipe transport).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/platform.hpp"

// Starts a program with one pipe in each direction and gives the caller the pid plus its own two
// pipe ends. The caller then exchanges bytes through pipe_read and pipe_write, ends the
// conversation with pipe_close, and collects the exit code with wait_child. Descriptors are
// created close-on-exec, and the spawn's file actions decide what the child really receives.
extern char** environ;

namespace kivotos::platform {
namespace {

// Pipe ends are moved above the descriptors the child is given, so that the
// duplication into 3 and 4 never meets one of them in its way.
int high_cloexec(int fd) {
    // Returns the lowest free descriptor from 10 up, or -1. If the pipes came out as 3, 4, 5 and
    // 6, they could become 10, 11, 12 and 13; left in place, a child end at 3 could be overwritten
    // by the first duplication.
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    close(fd);
    return moved;
}

void close_all(std::initializer_list<int> fds) {
    for (int fd : fds)
        if (fd >= 0) close(fd);
}

}  // namespace

std::optional<PipedChild> spawn_with_pipes(const std::vector<std::string>& args, std::string* error,
                                           const Environment& environment) {
    auto fail = [&](std::string why) -> std::optional<PipedChild> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    if (args.empty()) return fail("no program given");
    auto program = find_on_path(args[0]);
    if (!program) return fail("program not found: " + args[0]);
    std::string program_path = program->string();

    int to_child[2], from_child[2];  // [0] read end, [1] write end
    if (pipe2(to_child, O_CLOEXEC) != 0) return fail(std::strerror(errno));
    if (pipe2(from_child, O_CLOEXEC) != 0) {
        close_all({to_child[0], to_child[1]});
        return fail(std::strerror(errno));
    }
    int child_in = high_cloexec(to_child[0]);
    int our_out = high_cloexec(to_child[1]);
    int our_in = high_cloexec(from_child[0]);
    int child_out = high_cloexec(from_child[1]);
    // Every original has been closed by now, so only the moved copies need cleaning up; close_all
    // skips those that are -1.
    if (child_in < 0 || our_out < 0 || our_in < 0 || child_out < 0) {
        close_all({child_in, our_out, our_in, child_out});
        return fail("cannot set up the pipes");
    }

    std::vector<char*> argv;
    std::vector<std::string> copies(args);
    copies[0] = program_path;
    // argv points into the strings of copies, which must stay alive and unchanged until
    // posix_spawn returns.
    for (auto& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);

    // This process's environment, with the given variables set or replaced.
    std::vector<std::string> variables;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry = *e;
        // For "LANG=C" the name is "LANG"; an entry without '=' is compared whole.
        const auto name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& [given, value] : environment) replaced = replaced || name == given;
        if (!replaced) variables.emplace_back(entry);
    }
    for (const auto& [name, value] : environment) variables.push_back(name + "=" + value);
    std::vector<char*> envp;
    // Pointers are taken only once variables is complete, since a later push_back could move the
    // strings.
    for (auto& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // File actions run in the order added. The duplicates at 3 and 4 lack the close-on-exec flag,
    // so they survive into the program, and closing from 5 up must come after them because it also
    // closes their sources.
    posix_spawn_file_actions_adddup2(&actions, child_in, 3);
    posix_spawn_file_actions_adddup2(&actions, child_out, 4);
    posix_spawn_file_actions_addclosefrom_np(&actions, 5);
    // Its own process group, so the whole browser can be ended together; default signal
    // handling and an empty mask whatever this process has set up.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, program_path.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The parent must drop the child's ends: while it held child_out open, reading our_in would
    // never reach end of file after the child exits.
    close_all({child_in, child_out});
    // posix_spawn returns the error number itself, so rc is used rather than errno.
    if (rc != 0) {
        close_all({our_out, our_in});
        return fail(std::string("cannot start ") + program_path + ": " + std::strerror(rc));
    }
    return PipedChild{pid, our_out, our_in};
}

// Returns the number of bytes read, which may be less than size, 0 at end of file, or -1 on an
// error; an interrupted read is retried.
std::ptrdiff_t pipe_read(PipeHandle handle, char* buffer, std::size_t size) {
    for (;;) {
        ssize_t n = read(static_cast<int>(handle), buffer, size);
        if (n >= 0) return n;
        if (errno != EINTR) return -1;
    }
}

bool pipe_write(PipeHandle handle, std::string_view data) {
    // A write to a pipe whose reader is gone raises SIGPIPE, which would end the whole
    // worker; block it on this thread and swallow the one our write caused.
    sigset_t pipe_set, old_set, pending;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_set, &old_set);
    sigpending(&pending);
    // A SIGPIPE that was already pending is not ours to consume, so it is left for its owner.
    bool was_pending = sigismember(&pending, SIGPIPE) == 1;
    bool ok = true;
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(static_cast<int>(handle), data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (errno == EPIPE && !was_pending) {
                // The zero timeout makes sigtimedwait return at once if no signal is there. This
                // must happen before the old mask is restored, or the pending SIGPIPE would be
                // delivered then.
                timespec zero{};
                while (sigtimedwait(&pipe_set, nullptr, &zero) < 0 && errno == EINTR) {
                }
            }
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    pthread_sigmask(SIG_SETMASK, &old_set, nullptr);
    return ok;
}

void pipe_close(PipeHandle handle) {
    if (handle >= 0) close(static_cast<int>(handle));
}

std::optional<int> wait_child(Pid pid, std::chrono::milliseconds timeout) {
    // waitpid gives zero and negative ids a wider meaning, such as any child or a whole group, so
    // they are refused.
    if (pid <= 0) return std::nullopt;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        // Polls without blocking, and checks the deadline only afterwards, so a zero timeout still
        // looks once. Success reaps the child, so its status can be had only once.
        pid_t r = waitpid(static_cast<pid_t>(pid), &status, WNOHANG);
        if (r == static_cast<pid_t>(pid)) {
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            // A death by signal is reported the way shells do: SIGKILL, number 9, gives 137.
            if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
            return -1;
        }
        if (r < 0 && errno != EINTR) return std::nullopt;  // not our child
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace kivotos::platform

namespace kivotos::platform {

std::uint32_t no_console_window_flags() {
    return 0;
}

}  // namespace kivotos::platform

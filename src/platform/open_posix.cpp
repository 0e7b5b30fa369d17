// Opening a file, folder or link with the desktop's handler (xdg-open).
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/platform.hpp"

namespace kivotos::platform {

bool open_with_default_handler(std::string_view path_or_url) {
    if (path_or_url.empty()) return false;
    auto opener = find_on_path("xdg-open");
    if (!opener) return false;
    std::string target(path_or_url);
    // The target is one argument, never shell text; a leading '-' would still read as
    // an option of xdg-open.
    if (target.front() == '-') target = "./" + target;
    std::string program = opener->string();
    char* argv[] = {program.data(), target.data(), nullptr};

    // The opener must not be our child, or it would be left as a zombie when it ends:
    // a short-lived middle process starts it and exits at once. A close-on-exec pipe
    // tells whether the exec succeeded (it closes without data) or failed (errno).
    int status_pipe[2];
    if (pipe2(status_pipe, O_CLOEXEC) != 0) return false;
    pid_t middle = fork();
    if (middle < 0) {
        close(status_pipe[0]);
        close(status_pipe[1]);
        return false;
    }
    if (middle == 0) {
        setsid();
        pid_t opener_pid = fork();
        if (opener_pid == 0) {
            // Nothing of ours but the status pipe reaches the opener.
            close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
            int null_fd = open("/dev/null", O_RDWR);
            if (null_fd >= 0) {
                dup2(null_fd, 0);
                dup2(null_fd, 1);
                dup2(null_fd, 2);
            }
            execv(argv[0], argv);
            int err = errno;
            [[maybe_unused]] auto n = write(status_pipe[1], &err, sizeof err);
            _exit(127);
        }
        _exit(opener_pid < 0 ? 1 : 0);
    }
    close(status_pipe[1]);
    int middle_status = 0;
    while (waitpid(middle, &middle_status, 0) < 0 && errno == EINTR) {
    }
    int err = 0;
    ssize_t n;
    while ((n = read(status_pipe[0], &err, sizeof err)) < 0 && errno == EINTR) {
    }
    close(status_pipe[0]);
    return WIFEXITED(middle_status) && WEXITSTATUS(middle_status) == 0 && n == 0;
}

}  // namespace kivotos::platform

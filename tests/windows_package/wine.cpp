#include "windows_package/wine.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace kivotos::test {
namespace fs = std::filesystem;

namespace {

// Starts `args` with `env` (added to ours) and its output going to two files, waits at
// most `timeout` (then kills its process group) and reads the files back. Files, not
// pipes: Wine's own background processes (its services, the desktop of the first
// window) inherit the program's output and outlive it, so a pipe would never close.
// With `input`, standard input is a pipe that holds it and then ends (as the window
// hands a worker its input); otherwise the null device.
RunResult run_to_files(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                       const fs::path& cwd, std::chrono::milliseconds timeout,
                       const std::optional<std::string>& input = std::nullopt) {
    RunResult result;
    int input_pipe[2] = {-1, -1};
    if (input && pipe(input_pipe) != 0) return result;
    TempDir outputs("wine-run");
    const std::string out_file = (outputs / "out").string();
    const std::string err_file = (outputs / "err").string();

    std::vector<std::string> env_strings = environment_with(env);
    const std::vector<char*> envp = null_terminated(env_strings);
    std::vector<std::string> arg_copy = args;
    const std::vector<char*> argv = null_terminated(arg_copy);
    const std::string dir = cwd.string();

    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        if (input) close(input_pipe[1]);
        const int in = input ? input_pipe[0] : open("/dev/null", O_RDONLY);
        const int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (input) {
        close(input_pipe[0]);
        // A few hundred bytes: the pipe takes them without waiting for the reader.
        if (pid > 0 && write(input_pipe[1], input->data(), input->size()) < 0)
            result.err = "stdin not written";
        close(input_pipe[1]);
    }
    if (pid < 0) return result;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int wstatus = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &wstatus, WNOHANG);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            result.timed_out = true;
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            waitpid(pid, &wstatus, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (WIFEXITED(wstatus))
        result.status = WEXITSTATUS(wstatus);
    else if (WIFSIGNALED(wstatus))
        result.status = 128 + WTERMSIG(wstatus);
    result.out = read_text_file(out_file);
    result.err = read_text_file(err_file);
    return result;
}

}  // namespace

Wine::Wine(fs::path wine, fs::path prefix) : wine_(std::move(wine)), prefix_(std::move(prefix)) {
    server_ = wine_.parent_path() / "wineserver";
    if (!fs::exists(server_)) server_ = "/usr/bin/wineserver";
}

std::map<std::string, std::string> Wine::env(const std::map<std::string, std::string>& extra) const {
    std::map<std::string, std::string> e = {
        {"WINEPREFIX", prefix_.string()},
        {"WINEDEBUG", "-all"},
        // No Mono or Gecko: nothing here needs them, and asking for them would stall. No
        // menu builder: a shortcut made in the prefix must not become a Linux menu entry.
        {"WINEDLLOVERRIDES", "mscoree,mshtml=;winemenubuilder.exe=d"},
        {"WINELOADER", wine_.string()},
        // Wine reads our file names and arguments (UTF-8) in the locale's character set.
        {"LC_ALL", "C.UTF-8"},
        {"DISPLAY", ""},
    };
    for (const auto& [k, v] : extra) e[k] = v;
    return e;
}

namespace {

// Wine links the profile's Desktop, Documents and the like to the Linux user's home:
// what a check puts there must stay inside the prefix, so they become folders of it.
void keep_user_folders_inside(const fs::path& profile) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(profile, ec)) {
        if (!entry.is_symlink()) continue;
        fs::remove(entry.path(), ec);
        fs::create_directories(entry.path(), ec);
    }
}

// Wine's own fonts (Debian's fonts-wine: Tahoma, the font Windows' dialog font resolves
// to) lie in Wine's data folder, where this Wine does not look for them; without them the
// window gets a math font whose tall glyph boxes push every entry's text out of sight.
// In the prefix's Fonts folder Wine finds them.
void put_wine_fonts_into(const fs::path& prefix) {
    const fs::path source = "/usr/share/wine/fonts";
    const fs::path fonts = prefix / "drive_c" / "windows" / "Fonts";
    std::error_code ec;
    fs::create_directories(fonts, ec);
    for (const auto& entry : fs::directory_iterator(source, ec))
        if (entry.path().extension() == ".ttf" && !fs::exists(fonts / entry.path().filename()))
            fs::copy_file(entry.path(), fonts / entry.path().filename(), ec);
}

}  // namespace

void Wine::prepare() const {
    if (fs::exists(prefix_ / ".kivotos-ready")) {
        keep_user_folders_inside(user_profile());
        put_wine_fonts_into(prefix_);
        return;
    }
    std::error_code ec;
    fs::remove_all(prefix_, ec);
    const auto start = std::chrono::steady_clock::now();
    auto r = run_to_files({wine_.string(), "wineboot", "--init"}, env(), {}, std::chrono::minutes(5));
    run_to_files({server_.string(), "-w"}, env(), {}, std::chrono::minutes(2));
    ASSERT_TRUE(fs::exists(prefix_ / "system.reg")) << "the Wine prefix was not made: " << r.err;
    keep_user_folders_inside(user_profile());
    put_wine_fonts_into(prefix_);
    write_text_file(prefix_ / ".kivotos-ready", "");
    std::cout << "Wine prefix prepared in " << elapsed_ms(start) << " ms: " << prefix_ << "\n";
}

void Wine::stop() const {
    run_to_files({server_.string(), "-k"}, env(), {}, std::chrono::seconds(30));
    run_to_files({server_.string(), "-w"}, env(), {}, std::chrono::seconds(60));
}

RunResult Wine::run(const fs::path& exe, const std::vector<std::string>& args, RunOptions options) const {
    std::vector<std::string> command = {wine_.string(), exe.string()};
    command.insert(command.end(), args.begin(), args.end());
    return run_to_files(command, env(options.env), options.cwd, options.timeout, options.stdin_text);
}

bool Wine::wait_idle(std::chrono::milliseconds timeout) const {
    return !run_to_files({server_.string(), "-w"}, env(), {}, timeout).timed_out;
}

fs::path Wine::user_profile() const {
    const char* user = std::getenv("USER");
    std::string name = user && *user ? user : "root";
    return prefix_ / "drive_c" / "users" / name;
}

fs::path Wine::local_app_data() const {
    return user_profile() / "AppData" / "Local";
}

fs::path Wine::start_menu_programs() const {
    return user_profile() / "AppData" / "Roaming" / "Microsoft" / "Windows" / "Start Menu" / "Programs";
}

std::map<std::string, std::string> Wine::registry_values(const std::string& hive,
                                                         const std::string& key) const {
    // The file writes a key as [Software\\Microsoft\\...] and a value as "Name"="text",
    // with backslashes and quotes escaped.
    auto unescape = [](std::string_view text) {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\\' && i + 1 < text.size()) ++i;
            out += text[i];
        }
        return out;
    };
    std::string header = "[";
    for (char c : key) header += c == '\\' ? std::string("\\\\") : std::string(1, c);
    header += "]";
    std::map<std::string, std::string> values;
    std::istringstream in(read_text_file(prefix_ / hive));
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.starts_with("[")) {
            inside = line.starts_with(header + " ") || line == header;
            continue;
        }
        if (!inside || !line.starts_with("\"")) continue;
        const auto end_of_name = line.find("\"=");
        if (end_of_name == std::string::npos) continue;
        const std::string name = unescape(std::string_view(line).substr(1, end_of_name - 1));
        std::string_view value = std::string_view(line).substr(end_of_name + 2);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            values[name] = unescape(value.substr(1, value.size() - 2));
        else
            values[name] = std::string(value);
    }
    return values;
}

std::string windows_path(const fs::path& path) {
    std::string text = "Z:" + fs::absolute(path).lexically_normal().string();
    for (char& c : text)
        if (c == '/') c = '\\';
    return text;
}

VirtualDisplay::VirtualDisplay(const fs::path& frame_dir) : frame_dir_(frame_dir) {
    fs::create_directories(frame_dir_);
    const char* xvfb = std::getenv("KIVOTOS_XVFB");
    const std::string program = xvfb && *xvfb ? xvfb : "/usr/bin/Xvfb";
    for (int number = 91; number < 120 && pid_ < 0; ++number) {
        if (fs::exists("/tmp/.X11-unix/X" + std::to_string(number)) ||
            fs::exists("/tmp/.X" + std::to_string(number) + "-lock"))
            continue;
        const std::string display = ":" + std::to_string(number);
        const std::string dir = frame_dir_.string();
        const pid_t pid = fork();
        if (pid == 0) {
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            execl(program.c_str(), program.c_str(), display.c_str(), "-screen", "0", "1280x800x24",
                  "-nolisten", "tcp", "-fbdir", dir.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid < 0) break;
        // Ready once its socket is there; gone early means the number was taken.
        for (int i = 0; i < 100; ++i) {
            int wstatus = 0;
            if (waitpid(pid, &wstatus, WNOHANG) == pid) break;
            if (fs::exists("/tmp/.X11-unix/X" + std::to_string(number)) && fs::exists(screen_file())) {
                pid_ = pid;
                number_ = number;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (pid_ < 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
}

VirtualDisplay::~VirtualDisplay() {
    if (pid_ <= 0) return;
    kill(static_cast<pid_t>(pid_), SIGTERM);
    waitpid(static_cast<pid_t>(pid_), nullptr, 0);
}

long long elapsed_ms(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
        .count();
}

}  // namespace kivotos::test

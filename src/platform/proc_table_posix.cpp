#include "platform/proc_table_posix.hpp"

#include <dirent.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <sstream>

namespace kivotos::platform::detail {
namespace {

std::optional<std::string> read_small_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

template <typename T>
bool parse_number(std::string_view text, T& value) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::optional<ProcEntry> read_proc_entry(Pid pid) {
    auto text = read_small_file("/proc/" + std::to_string(pid) + "/stat");
    if (!text) return std::nullopt;
    // The command name sits in parentheses and may itself hold blanks or ')'; the
    // fields after the last ')' are plain numbers.
    auto close = text->rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream rest(text->substr(close + 1));
    std::vector<std::string> fields;
    for (std::string f; rest >> f;) fields.push_back(f);
    // fields[0] = state (3rd field), [1] = ppid, [2] = pgrp, ..., [19] = starttime (22nd).
    if (fields.size() < 20 || fields[0].size() != 1) return std::nullopt;
    ProcEntry e;
    e.pid = pid;
    e.state = fields[0][0];
    if (!parse_number(fields[1], e.ppid) || !parse_number(fields[2], e.pgid) ||
        !parse_number(fields[19], e.start_ticks))
        return std::nullopt;
    return e;
}

std::vector<ProcEntry> read_proc_table() {
    std::vector<ProcEntry> table;
    DIR* dir = opendir("/proc");
    if (!dir) return table;
    while (dirent* d = readdir(dir)) {
        Pid pid = 0;
        if (!parse_number(std::string_view(d->d_name), pid) || pid <= 0) continue;
        if (auto e = read_proc_entry(pid)) table.push_back(*e);
    }
    closedir(dir);
    return table;
}

std::optional<std::string> proc_executable_name(Pid pid) {
    std::string base = "/proc/" + std::to_string(pid);
    char buf[4096];
    ssize_t n = readlink((base + "/exe").c_str(), buf, sizeof buf);
    if (n > 0 && static_cast<size_t>(n) < sizeof buf) {
        std::string target(buf, static_cast<size_t>(n));
        const std::string deleted = " (deleted)";
        if (target.size() > deleted.size() &&
            target.compare(target.size() - deleted.size(), deleted.size(), deleted) == 0)
            target.resize(target.size() - deleted.size());
        auto slash = target.rfind('/');
        return slash == std::string::npos ? target : target.substr(slash + 1);
    }
    // Another user's process (without privileges) or a kernel thread: the short name
    // (at most 15 bytes) is the best there is.
    auto comm = read_small_file(base + "/comm");
    if (!comm || comm->empty()) return std::nullopt;
    if (comm->back() == '\n') comm->pop_back();
    return comm;
}

}  // namespace kivotos::platform::detail

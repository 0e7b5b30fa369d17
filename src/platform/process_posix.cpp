// Processes on Linux, read from /proc.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <thread>

#include "platform/platform.hpp"
#include "platform/proc_table_posix.hpp"

namespace kivotos::platform {
namespace {

using detail::ProcEntry;

bool valid_pid(Pid pid) {
    return pid > 0 && pid <= INT_MAX;
}

// A zombie has ended; only its exit status waits to be collected.
bool is_dead_state(char state) {
    return state == 'Z' || state == 'X' || state == 'x';
}

// The members of the tree under `root` in `table`, root first. A process counts as a
// child only when it started no earlier than its parent, so that a parent id that has
// been reused by an unrelated program does not pull in that program's children.
std::vector<ProcEntry> tree_members(const std::vector<ProcEntry>& table, const ProcEntry& root) {
    std::multimap<Pid, const ProcEntry*> by_parent;
    for (const auto& e : table) by_parent.emplace(e.ppid, &e);
    std::vector<ProcEntry> members{root};
    for (size_t i = 0; i < members.size(); ++i) {
        auto [lo, hi] = by_parent.equal_range(members[i].pid);
        for (auto it = lo; it != hi; ++it) {
            const ProcEntry& child = *it->second;
            if (child.start_ticks >= members[i].start_ticks && child.pid != root.pid)
                members.push_back(child);
        }
    }
    return members;
}

// Waits (briefly) until each process has really stopped or gone. kill() returns before
// the signal takes effect: a member caught inside fork() finishes it first, and its new
// child must be in the process table before the table is read again.
void wait_until_stopped(const std::vector<Pid>& pids) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    for (Pid pid : pids) {
        for (;;) {
            const auto entry = detail::read_proc_entry(pid);
            if (!entry || entry->state == 'T' || entry->state == 't' || is_dead_state(entry->state)) break;
            if (std::chrono::steady_clock::now() >= deadline) return;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
}

}  // namespace

Pid current_pid() {
    return static_cast<Pid>(getpid());
}

bool process_exists(Pid pid) {
    if (!valid_pid(pid)) return false;
    const bool signalled = kill(static_cast<pid_t>(pid), 0) == 0;
    if (!signalled && errno != EPERM) return false;
    if (auto entry = detail::read_proc_entry(pid)) return !is_dead_state(entry->state);
    // No entry to read: another user's process hidden by /proc (it exists, we may not
    // signal it), no /proc at all (the signal test is all there is), or it just ended.
    if (!signalled) return true;
    return access("/proc/self/stat", R_OK) != 0;
}

bool kill_process_tree(Pid pid) {
    if (!valid_pid(pid)) return false;
    if (pid == current_pid()) return false;
    auto root = detail::read_proc_entry(pid);
    if (!root || is_dead_state(root->state)) return !process_exists(pid);

    // Freeze the tree first, so that no member can start new children (or exit and
    // leave its children to be adopted elsewhere) while the tree is being collected;
    // collect again until no new member turns up, then kill them all.
    std::set<Pid> stopped;
    std::vector<ProcEntry> members;
    for (int round = 0; round < 20; ++round) {
        members = tree_members(detail::read_proc_table(), *root);
        std::vector<Pid> newly_stopped;
        for (const auto& m : members) {
            if (m.pid == current_pid() || stopped.count(m.pid)) continue;
            kill(static_cast<pid_t>(m.pid), SIGSTOP);
            stopped.insert(m.pid);
            newly_stopped.push_back(m.pid);
        }
        if (newly_stopped.empty()) break;
        wait_until_stopped(newly_stopped);
    }

    bool root_signalled = false;
    for (Pid member : stopped) {
        int rc = kill(static_cast<pid_t>(member), SIGKILL);
        if (member == pid) root_signalled = rc == 0 || errno == ESRCH;
    }
    // Processes that left the tree by being adopted but stayed in the root's own
    // process group (a browser and its helpers) go with the group.
    if (root->pgid == pid && getpgrp() != static_cast<pid_t>(pid)) kill(-static_cast<pid_t>(pid), SIGKILL);

    if (!root_signalled) return !process_exists(pid);
    // SIGKILL is delivered asynchronously; give the kernel a moment to finish it.
    for (int i = 0; i < 200 && process_exists(pid); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return !process_exists(pid);
}

std::vector<Pid> child_processes_named(Pid parent, std::string_view executable_name) {
    std::vector<Pid> ids;
    if (!valid_pid(parent)) return ids;
    for (const auto& e : detail::read_proc_table()) {
        if (e.ppid != parent || is_dead_state(e.state)) continue;
        auto name = detail::proc_executable_name(e.pid);
        if (name && *name == executable_name) ids.push_back(e.pid);
    }
    return ids;
}

std::optional<std::string> process_executable_name(Pid pid) {
    if (!valid_pid(pid)) return std::nullopt;
    return detail::proc_executable_name(pid);
}

std::optional<std::vector<std::string>> command_lines_of(std::string_view executable_name) {
    if (access("/proc/self/cmdline", R_OK) != 0) return std::nullopt;
    std::vector<std::string> lines;
    for (const auto& e : detail::read_proc_table()) {
        if (is_dead_state(e.state)) continue;
        auto name = detail::proc_executable_name(e.pid);
        if (!name || *name != executable_name) continue;
        std::ifstream in("/proc/" + std::to_string(e.pid) + "/cmdline", std::ios::binary);
        std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        while (!raw.empty() && raw.back() == '\0') raw.pop_back();
        // A process that ended after the listing has no command line any more.
        if (raw.empty()) continue;
        for (char& c : raw)
            if (c == '\0') c = ' ';
        lines.push_back(raw);
    }
    return lines;
}

}  // namespace kivotos::platform

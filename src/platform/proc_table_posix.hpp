#pragma once
// A snapshot of the process table read from /proc (Linux).
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace kivotos::platform::detail {

struct ProcEntry {
    Pid pid = 0;
    Pid ppid = 0;
    Pid pgid = 0;
    char state = '?';                    // R, S, D, Z, T, ...
    unsigned long long start_ticks = 0;  // start time since boot, in clock ticks
};

// The stat line of one process, or nothing when it is gone or unreadable.
std::optional<ProcEntry> read_proc_entry(Pid pid);

// Every process visible in /proc. Empty when /proc cannot be read.
std::vector<ProcEntry> read_proc_table();

// The file name of the process's executable ("(deleted)" suffix dropped); falls back
// to the kernel's short name when the executable link cannot be read.
std::optional<std::string> proc_executable_name(Pid pid);

}  // namespace kivotos::platform::detail

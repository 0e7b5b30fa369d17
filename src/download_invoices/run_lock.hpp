#pragma once
// The run lock .kivotos.lock that keeps every writer of state.json in one application
// folder to one at a time.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/dates.hpp"
#include "platform/platform.hpp"

namespace kivotos::download {

inline constexpr std::string_view LOCK_NAME = ".kivotos.lock";
// A lock whose holder cannot be read counts as busy for this long after its last change.
inline constexpr std::chrono::hours LOCK_UNREADABLE_BUSY_FOR{3};
inline constexpr std::string_view DOWNLOAD_LOCK_NOTE = "(κατέβασμα παραστατικών)";

std::filesystem::path lock_path(const std::filesystem::path& base_dir);

// "pid=<pid> started=<YYYY-MM-DDTHH:MM:SS> <note>\n".
std::string lock_line(platform::Pid pid, std::string_view started, std::string_view note);

// The number after the first "pid=" in a lock file's text, up to white space.
std::optional<platform::Pid> lock_pid_in(std::string_view text);

// The holder named by the lock file in `base_dir`, or nothing (no file, unreadable).
std::optional<platform::Pid> lock_holder(const std::filesystem::path& base_dir);

// True when the caller now holds the lock; false when another live job holds it. The
// lock file is created in one exclusive step; a stale lock (its process gone, or
// unreadable and older than 3 hours) is replaced by a rename while holding a takeover
// guard (".kivotos.lock.takeover"), after judging it again, so racing takers cannot
// both win.
bool acquire_lock(const std::filesystem::path& base_dir, std::string_view note);

// Deletes the lock file; errors ignored. Only the holder calls it.
void release_lock(const std::filesystem::path& base_dir);

// Whether a process with this id exists.
bool process_alive(platform::Pid pid);

}  // namespace kivotos::download

#pragma once
// Small files of the window: the empty registry, the single-instance lock and the
// window state file.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "common/result.hpp"
#include "office/lock_holder.hpp"
#include "platform/platform.hpp"

namespace kivotos::app {

// Creates clients.csv with its header row alone when it is missing. Errors are
// ignored: the client list is then empty.
void ensure_clients_file(const std::filesystem::path& base_dir);

inline constexpr std::chrono::seconds INSTANCE_LOCK_FRESH{43200};

using AliveTest = std::function<bool(platform::Pid)>;

struct InstanceCheck {
    bool opens = false;          // this process may open the window (and wrote its lock)
    std::string other_computer;  // another computer's window has the folder open
};

// Whether this process may open the window on `base_dir`: not when a live window of this
// computer wrote a fresh lock for the folder. A shared folder may be open on several
// computers at once: another computer's lock is not this one's to judge, so the window
// opens, writes its own lock beside it (".kivotos_ui.<computer>.lock", which this
// computer's next window reads too) and is told who else has the folder open.
InstanceCheck check_single_instance(const std::filesystem::path& base_dir, platform::Pid self,
                                    const AliveTest& alive = platform::process_exists,
                                    const office::Computer& computer = office::this_computer());
// What the window says once when another computer has the folder open.
std::string open_elsewhere_text(const std::string& computer);
// Deletes the lock this process wrote, when it still is this process's.
void release_instance_lock();

// The window state file's object; empty when missing or not valid JSON, an error (the
// file and the system's cause) when it exists but cannot be read.
Result<nlohmann::json> load_ui_state(const std::filesystem::path& base_dir);
// Written through a temporary file and put in place in one step; errors ignored.
void save_ui_state(const std::filesystem::path& base_dir, const nlohmann::json& data);

}  // namespace kivotos::app

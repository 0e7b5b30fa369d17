#pragma once
// Small files of the window: the empty registry, the single-instance lock and the
// window state file.
#include <chrono>
#include <filesystem>
#include <functional>

#include <nlohmann/json.hpp>

#include "common/result.hpp"
#include "platform/platform.hpp"

namespace kivotos::app {

// Creates clients.csv with its header row alone when it is missing. Errors are
// ignored: the client list is then empty.
void ensure_clients_file(const std::filesystem::path& base_dir);

inline constexpr std::chrono::seconds INSTANCE_LOCK_FRESH{43200};

using AliveTest = std::function<bool(platform::Pid)>;

// True when this process may open the window (and has written the lock), false when
// another live window wrote a fresh lock for this folder.
bool single_instance_ok(const std::filesystem::path& base_dir, platform::Pid self,
                        const AliveTest& alive = platform::process_exists);
void release_instance_lock(const std::filesystem::path& base_dir);

// The window state file's object; empty when missing or not valid JSON, an error (the
// file and the system's cause) when it exists but cannot be read.
Result<nlohmann::json> load_ui_state(const std::filesystem::path& base_dir);
// Written through a temporary file and put in place in one step; errors ignored.
void save_ui_state(const std::filesystem::path& base_dir, const nlohmann::json& data);

}  // namespace kivotos::app

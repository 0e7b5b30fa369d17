#pragma once
// Everything that differs between Windows and POSIX, one function per operation.
// Implementations: platform_posix.cpp (Linux) and platform_win32.cpp (Windows).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivotos::platform {

using Pid = std::int64_t;

// The id of this process.
Pid current_pid();

// Whether a process with this id exists. Any failure to find out counts as "no".
bool process_exists(Pid pid);

// Ends the process and all its descendants. Returns false when it could not be done
// (the process was already gone counts as success).
bool kill_process_tree(Pid pid);

// Ids of the direct children of `parent` whose executable's file name equals
// `executable_name` (case-insensitive on Windows). Empty on failure.
std::vector<Pid> child_processes_named(Pid parent, std::string_view executable_name);

// The executable file name (without folder) of a running process, or nothing.
std::optional<std::string> process_executable_name(Pid pid);

// Command lines of the running processes whose executable's file name equals
// `executable_name`, one text per process (arguments joined by blanks). Nothing when
// the processes could not be listed at all.
std::optional<std::vector<std::string>> command_lines_of(std::string_view executable_name);

// Opens a file, folder or link with the desktop's default handler, without waiting.
bool open_with_default_handler(std::string_view path_or_url);

// Per-user protection of a secret text (DPAPI on Windows, libsodium secretbox with a
// per-user key file elsewhere). The protected form starts with "dpapi:" or "sbox:".
std::optional<std::string> protect_text(std::string_view plain);
// Nothing when the text cannot be unprotected (other user, other computer, damaged).
std::optional<std::string> unprotect_text(std::string_view protected_text);
// Whether a stored value is in the protected form.
bool is_protected_text(std::string_view value);

// The local IPv4 address this computer would use towards `host` (no packet is sent),
// or nothing.
std::optional<std::string> local_ipv4_towards(std::string_view host);

// Folder of the running executable.
std::filesystem::path executable_dir();

// Per-user local application data folder (LOCALAPPDATA on Windows; XDG data home on
// Linux).
std::filesystem::path user_data_dir();

// The user's temporary folder.
std::filesystem::path temp_dir();

// UTF-8 text <-> filesystem path (Windows needs wide paths for Greek names).
std::filesystem::path to_path(std::string_view utf8);
std::string from_path(const std::filesystem::path& path);

}  // namespace kivotos::platform

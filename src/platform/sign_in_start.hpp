#pragma once
// Starting the program when the user signs in: the per-user Run key on Windows
// (HKCU\Software\Microsoft\Windows\CurrentVersion\Run), an XDG autostart entry
// elsewhere ($XDG_CONFIG_HOME/autostart, by default ~/.config/autostart).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivotos::platform {

// The registration's name: the Run key's value name on Windows; elsewhere the
// autostart file is this name in small letters with ".desktop" (kivotos.desktop).
inline constexpr std::string_view SIGN_IN_ENTRY = "Kivotos";

// Registers `executable` (a full path) with `arguments` to start at sign-in, replacing
// an earlier registration of the same name. False when it could not be done (a path
// that the system's format cannot carry, or a file or registry error); `error` then
// says why.
bool register_sign_in_start(const std::filesystem::path& executable,
                            const std::vector<std::string>& arguments, std::string* error = nullptr,
                            std::string_view entry = SIGN_IN_ENTRY);

// Removes the registration; one that does not exist counts as removed.
bool unregister_sign_in_start(std::string* error = nullptr, std::string_view entry = SIGN_IN_ENTRY);

// Whether the registration exists and starts exactly this executable with these
// arguments (one left by a copy of the program in another folder does not count).
bool sign_in_start_registered(const std::filesystem::path& executable,
                              const std::vector<std::string>& arguments,
                              std::string_view entry = SIGN_IN_ENTRY);

// The value of a desktop file's Exec key that runs `executable` with `arguments`: each
// quoted by the Desktop Entry rules (inside double quotes a backslash before " ` $ and
// \, and % doubled), then written as a string value (each backslash doubled). Nothing,
// with `error` set, when a text holds a control character (which the key cannot
// carry), or the program's path holds "=" (which the rules forbid there).
std::optional<std::string> desktop_exec_value(const std::string& executable,
                                              const std::vector<std::string>& arguments,
                                              std::string* error = nullptr);

}  // namespace kivotos::platform

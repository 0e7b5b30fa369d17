#pragma once
// The application folder: where clients.csv, state.json, the run lock, the cooldown
// file and (unless a client names its own) the client folders live. One rule for the
// window, which passes the folder to every worker as --base-dir, and for the period
// worker, whose state, lock and cooldown file are this folder's whatever --base-dir says.
#include <filesystem>
#include <string_view>

namespace kivotos::office {

// The per-user data folder's subfolder used when the executable's folder is not writable.
inline constexpr std::string_view USER_APP_FOLDER = "Kivotos";

// `exe_dir` (links resolved) when it is writable (a portable copy); otherwise
// `user_data_dir`/Kivotos (an installed program), created when missing.
std::filesystem::path choose_app_folder(const std::filesystem::path& exe_dir,
                                        const std::filesystem::path& user_data_dir);

// choose_app_folder for the running executable and the user's data folder.
std::filesystem::path app_folder();

}  // namespace kivotos::office

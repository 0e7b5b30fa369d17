#pragma once
// Names and texts that the whole window shares. The registry's columns and the state
// file's name are the workers' (office::CSV_FIELDS, office::STATE_FILE_NAME).
#include <string_view>

namespace kivotos::app {

inline constexpr std::string_view APP_NAME = "Kivotos";
inline constexpr std::string_view APP_VERSION = "2.1.8";
// The maker, as the executable's version resource and the installer name it
// (CMakeLists.txt and scripts/windows/ read them from here).
inline constexpr std::string_view APP_PUBLISHER = "Kivotos";
inline constexpr std::string_view APP_COPYRIGHT = "© 2026 Kivotos";
inline constexpr std::string_view TERMS_DATE = "10/08/2026";

// The main window's size when the window state holds no usable geometry, and its minimum.
inline constexpr std::string_view DEFAULT_GEOMETRY = "1180x760";
inline constexpr int MIN_WIDTH = 900;
inline constexpr int MIN_HEIGHT = 600;

inline constexpr std::string_view CLIENTS_FILE = "clients.csv";
inline constexpr std::string_view LOG_FILE = "download_log.txt";
inline constexpr std::string_view UI_STATE_FILE = ".kivotos_ui.json";
inline constexpr std::string_view INSTANCE_LOCK = ".kivotos_ui.lock";
inline constexpr std::string_view ACCEPT_FILE = "accepted.txt";
inline constexpr std::string_view ACCEPT_FILE_FALLBACK = ".kivotos_accepted";

// The argument of the start at sign-in: the window opens minimised.
inline constexpr std::string_view START_MINIMIZED_OPTION = "--minimized";

}  // namespace kivotos::app

#pragma once
// The boundary of the window module (kivotos-window): Qt and the libraries behind it
// are loaded only when the executable runs as the window, never by a worker.

// The window's run (app::run_window); returns the process's exit status.
typedef int (*kivotos_run_window_fn)(int argc, char** argv);

namespace kivotos::app {
inline constexpr const char* WINDOW_MODULE = "kivotos-window";
inline constexpr const char* WINDOW_ENTRY = "kivotos_run_window";
}  // namespace kivotos::app

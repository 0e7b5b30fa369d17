// The one executable: a worker when a worker option is present, otherwise the window.
#include <cstdio>
#include <string>

#include "app/window_module.hpp"
#include "period_download/dispatch_worker.hpp"
#include "platform/platform.hpp"

int main(int argc, char** argv) {
    // The worker dispatch runs first and never touches the GUI toolkit; the toolkit is
    // not even loaded until the window starts.
    if (auto status = kivotos::dispatch_worker(argc, argv)) return *status;
    const auto file = kivotos::platform::module_file(kivotos::app::WINDOW_MODULE);
    std::string error;
    const auto module = kivotos::platform::open_library(file, &error);
    auto run_window = module ? reinterpret_cast<kivotos_run_window_fn>(
                                   kivotos::platform::library_symbol(*module, kivotos::app::WINDOW_ENTRY))
                             : nullptr;
    if (!run_window) {
        if (module) error = "no window entry in " + kivotos::platform::from_path(file);
        std::fprintf(stderr, "The window could not be started: %s\n", error.c_str());
        return 1;
    }
    return run_window(argc, argv);
}

// The one executable: a worker when a worker option is present, otherwise the window.
#include <cstdio>
#include <string>

#include "app/window_module.hpp"
#include "period_download/dispatch_worker.hpp"
#include "platform/platform.hpp"

int main(int argc, char** argv) {
    // The worker dispatch runs first and never touches the GUI toolkit; the toolkit is
    // not even loaded until the window starts.
    if (auto status = kivotos::period::dispatch_worker(argc, argv)) return *status;
    std::string error;
    auto run_window = reinterpret_cast<kivotos_run_window_fn>(
        kivotos::platform::module_entry(kivotos::app::WINDOW_MODULE, kivotos::app::WINDOW_ENTRY, &error));
    if (!run_window) {
        std::fprintf(stderr, "The window could not be started: %s\n", error.c_str());
        return 1;
    }
    return run_window(argc, argv);
}

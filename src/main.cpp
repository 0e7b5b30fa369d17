// The one executable: a worker when a worker option is present, otherwise the window.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "app/window_module.hpp"
#include "common/worker_options.hpp"
#include "download_invoices/credentials_check.hpp"
#include "download_invoices/worker_main.hpp"
#include "period_download/period_worker.hpp"
#include "platform/platform.hpp"

namespace {

// The worker's exit status.
int run_worker(const kivotos::WorkerCall& call) {
    kivotos::platform::set_std_streams_utf8();
    switch (call.worker) {
        case kivotos::Worker::download:
            return kivotos::download::download_worker_main(call.args);
        case kivotos::Worker::period_download:
            return kivotos::period::period_worker_main(call.args);
        case kivotos::Worker::check_credentials:
            return kivotos::download::credentials_check_main(call.args, std::cin);
    }
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // A worker never touches the GUI toolkit; the toolkit is not even loaded until the
    // window starts.
    if (const auto call = kivotos::worker_call(kivotos::platform::utf8_arguments(argc, argv)))
        return run_worker(*call);
    std::string error;
    auto run_window = reinterpret_cast<kivotos_run_window_fn>(
        kivotos::platform::module_entry(kivotos::app::WINDOW_MODULE, kivotos::app::WINDOW_ENTRY, &error));
    if (!run_window) {
        std::fprintf(stderr, "The window could not be started: %s\n", error.c_str());
        return 1;
    }
    return run_window(argc, argv);
}

#include "download_invoices/run_steps.hpp"

#include <thread>

namespace kivotos::download {

RunSteps worker_run_steps() {
    RunSteps steps;
    steps.sleep = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); };
    return steps;
}

}  // namespace kivotos::download

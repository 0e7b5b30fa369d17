#include "download_invoices/run_steps.hpp"

#include <memory>
#include <thread>

#include "download_invoices/pdf/guarded_fetch.hpp"
#include "download_invoices/pdf/render.hpp"
#include "download_invoices/sync_steps.hpp"
#include "platform/platform.hpp"

namespace kivotos::download {

RunSteps worker_run_steps() {
    // One fetch session for the whole run: its breaker, pacing and cooldown memory
    // span every client.
    auto session = std::make_shared<pdf::FetchSession>();
    RunSteps steps;
    add_sync_steps(steps, session);
    steps.prepare = [session](const RunContext& ctx) {
        session->set_cooldown_path(ctx.app_dir / platform::to_path(pdf::COOLDOWN_FILE));
    };
    steps.close_browser = [] { pdf::close_browser(); };
    steps.log_breaker_summary = [session] { session->breaker_summary(); };
    steps.sleep = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); };
    return steps;
}

}  // namespace kivotos::download

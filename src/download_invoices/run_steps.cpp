#include "download_invoices/run_steps.hpp"

#include <memory>
#include <thread>

#include "download_invoices/sync_steps.hpp"
#include "net/guarded_fetch.hpp"
#include "platform/platform.hpp"
#include "render/render_stack.hpp"

namespace kivotos::download {
namespace {

// The real steps, made when the run reaches its client loop: a run that ends at its
// first checks never pays for the HTTP stack's start-up.
struct LiveSteps {
    std::shared_ptr<net::FetchSession> session;
    RunSteps steps;
};

}  // namespace

RunSteps worker_run_steps(RunTimings timings) {
    auto live = std::make_shared<LiveSteps>();
    RunSteps steps;
    steps.prepare = [live, fetch = timings.fetch, sync = timings.sync](const RunContext& ctx) {
        // One fetch session for the whole run: its breaker, pacing and cooldown memory
        // span every client.
        live->session = std::make_shared<net::FetchSession>(fetch);
        live->session->set_cooldown_path(ctx.app_dir / platform::to_path(net::COOLDOWN_FILE));
        add_sync_steps(live->steps, live->session, sync);
    };
    steps.retry_pending = [live](const RunContext& ctx, const office::ClientRecord& client,
                                 office::State& state) {
        return live->steps.retry_pending ? live->steps.retry_pending(ctx, client, state) : RetryOutcome{};
    };
    steps.drain_client = [live](const RunContext& ctx, const office::ClientRecord& client,
                                office::State& state) {
        return live->steps.drain_client ? live->steps.drain_client(ctx, client, state) : SyncOutcome{};
    };
    steps.write_pending_lists = [live](const RunContext& ctx, const office::ClientRecord& client,
                                       const office::State& state) {
        if (live->steps.write_pending_lists) live->steps.write_pending_lists(ctx, client, state);
    };
    steps.prune_empty_month_folders = [live](const RunContext& ctx, const office::ClientRecord& client) {
        return live->steps.prune_empty_month_folders ? live->steps.prune_empty_month_folders(ctx, client) : 0;
    };
    steps.close_browser = [] { render::close_browser(); };
    steps.log_breaker_summary = [live] {
        if (live->session) live->session->breaker_summary();
    };
    steps.sleep = timings.sleep ? timings.sleep
                                : [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); };
    return steps;
}

}  // namespace kivotos::download

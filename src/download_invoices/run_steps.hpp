#pragma once
// The steps of a real download run: the client drain, pending retries and workbooks,
// pruning, the browser and the fetch session's breaker summary.
#include <chrono>
#include <functional>
#include <memory>

#include "download_invoices/client_sync.hpp"
#include "download_invoices/worker_run.hpp"
#include "net/guarded_fetch.hpp"

namespace kivotos::download {

// The clocks and waits of a run. The defaults are the real ones; the benchmark of a whole
// office passes shortened pauses (and records them) through the same hooks as the tests.
struct RunTimings {
    net::FetchHooks fetch;                                 // paced hosts' clock and sleeper
    SyncPauses sync;                                       // between pages and drain rounds
    std::function<void(std::chrono::milliseconds)> sleep;  // after each client; empty: real
};

// The settings of a pass for this run (base address of --env, page cap, default start
// date, cut-off date).
SyncSettings sync_settings_for(const RunContext& ctx, const SyncPauses& pauses);

class WorkerSteps final : public RunSteps {
public:
    explicit WorkerSteps(RunTimings timings = {});
    ~WorkerSteps() override;

    // Makes the run's one fetch session (its breaker, pacing and cooldown memory span
    // every client) only when the run reaches its client loop: a run that ends at its
    // first checks never pays for the HTTP stack's start-up.
    void prepare(const RunContext& ctx) override;
    RetryOutcome retry_pending(const RunContext& ctx, const office::ClientRecord& client,
                               office::State& state) override;
    SyncOutcome drain_client(const RunContext& ctx, const office::ClientRecord& client,
                             office::State& state) override;
    void write_pending_lists(const RunContext& ctx, const office::ClientRecord& client,
                             const office::State& state) override;
    int prune_empty_month_folders(const RunContext& ctx, const office::ClientRecord& client) override;
    void close_browser() override;
    void log_breaker_summary() override;
    void pause_after_client(std::chrono::milliseconds pause) override;
    std::string now_text() override;

private:
    RunTimings timings_;
    std::unique_ptr<net::FetchSession> session_;
};

}  // namespace kivotos::download

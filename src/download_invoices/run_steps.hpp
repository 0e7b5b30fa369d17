#pragma once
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

// The steps of a real run: the client drain, pending retries and workbooks, pruning,
// the browser and the fetch session's breaker summary.
RunSteps worker_run_steps(RunTimings timings = {});

}  // namespace kivotos::download

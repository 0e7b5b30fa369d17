#pragma once
// The order of one download run: checks, lock, state, the client loop and the closing
// steps. The per-client work is reached through RunSteps, so the frame stands on its own.
#include <chrono>
#include <filesystem>
#include <set>
#include <string>

#include "common/dates.hpp"
#include "download_invoices/client_outcome.hpp"
#include "download_invoices/command_line.hpp"
#include "office/registry.hpp"
#include "office/state_store.hpp"

namespace kivotos::download {

// What every step may need to know about the run, fixed before the client loop.
struct RunContext {
    WorkerOptions options;
    std::filesystem::path app_dir;       // absolute --base-dir
    std::filesystem::path clients_path;  // absolute --clients
    std::filesystem::path state_path;    // app_dir / state.json
    std::string until_date;              // resolved cut-off date; empty: none
    std::set<std::string> selection;     // --marks of a pending-only run; empty: all
};

// The run's steps that other parts of the worker provide: the real ones are
// WorkerSteps (run_steps.hpp); tests give their own.
class RunSteps {
public:
    virtual ~RunSteps() = default;
    // Once, after the state is loaded, before the first client.
    virtual void prepare(const RunContext& ctx) = 0;
    virtual RetryOutcome retry_pending(const RunContext& ctx, const office::ClientRecord& client,
                                       office::State& state) = 0;
    virtual SyncOutcome drain_client(const RunContext& ctx, const office::ClientRecord& client,
                                     office::State& state) = 0;
    virtual void write_pending_lists(const RunContext& ctx, const office::ClientRecord& client,
                                     const office::State& state) = 0;
    // Returns how many empty month folders were removed.
    virtual int prune_empty_month_folders(const RunContext& ctx, const office::ClientRecord& client) = 0;
    virtual void close_browser() = 0;
    virtual void log_breaker_summary() = 0;
    // The pause after each client's sync.
    virtual void pause_after_client(std::chrono::milliseconds pause) = 0;
    // The local time a client's handling ended, for its record.
    virtual std::string now_text() = 0;
};

inline constexpr std::chrono::milliseconds PAUSE_AFTER_CLIENT{1000};

// `until_date` of "yesterday" (any case) becomes the local date before `now`; the value
// is trimmed; empty means no cut-off.
std::string resolve_until_date(std::string_view value, Clock::time_point now = Clock::now());

// After each client the run keeps how its handling ended in the state (`<name>::last_run`,
// or `<name>::last_retry` in a pending-only run) and says it in a `client_result` event,
// whose fields are that record's members; a client the run did not reach keeps its
// previous record.
// Performs one run and returns its exit status.
int run_download(const WorkerOptions& options, RunSteps& steps, Clock::time_point now = Clock::now());

}  // namespace kivotos::download

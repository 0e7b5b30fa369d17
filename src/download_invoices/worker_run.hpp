#pragma once
// The order of one download run: checks, lock, state, the client loop and the closing
// steps. The per-client work is reached through RunSteps so the frame stands on its own.
#include <chrono>
#include <filesystem>
#include <functional>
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

// The run's steps that other parts of the worker provide. An empty function is a step
// that does nothing.
struct RunSteps {
    // Once, after the state is loaded (the fetch session learns the cooldown path).
    std::function<void(const RunContext&)> prepare;
    std::function<RetryOutcome(const RunContext&, const office::ClientRecord&, office::State&)> retry_pending;
    std::function<SyncOutcome(const RunContext&, const office::ClientRecord&, office::State&)> drain_client;
    std::function<void(const RunContext&, const office::ClientRecord&, const office::State&)>
        write_pending_lists;
    // Returns how many empty month folders were removed.
    std::function<int(const RunContext&, const office::ClientRecord&)> prune_empty_month_folders;
    std::function<void()> close_browser;
    std::function<void()> log_breaker_summary;
    // The pause after each client's sync.
    std::function<void(std::chrono::milliseconds)> sleep;
    // The local time a client's handling ended, for its record; empty: now.
    std::function<std::string()> now_text;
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
int run_download(const WorkerOptions& options, const RunSteps& steps, Clock::time_point now = Clock::now());

}  // namespace kivotos::download

/*
 * Carries out the steps of a download run, mostly by handing each one to a free function together
 * with the run's paths and options. prepare has to come before retry_pending and drain_client,
 * because both dereference the fetch session it creates without testing it. That session is kept
 * between clients, while the client's state is passed in by reference on each call and belongs to
 * the caller.
 */
#include "download_invoices/run_steps.hpp"

#include <set>
#include <stdexcept>
#include <thread>

#include "common/dates.hpp"
#include "download_invoices/drain.hpp"
#include "download_invoices/pending_lists.hpp"
#include "download_invoices/pending_retry.hpp"
#include "download_invoices/prune.hpp"
#include "mydata/mydata_client.hpp"
#include "platform/platform.hpp"
#include "render/render_stack.hpp"

namespace kivotos::download {

// The start date comes from the options, but the cut-off date is the context's own until_date, the
// same value that the pending retry and the pending lists get.
SyncSettings sync_settings_for(const RunContext& ctx, const SyncPauses& pauses) {
    SyncSettings s;
    s.base_url = mydata::mydata_base_url(ctx.options.env);
    s.operation = std::string(OPERATION_REQUEST_DOCS);
    s.max_pages = ctx.options.max_pages;
    s.default_since = ctx.options.since_date;
    s.until_date = ctx.until_date;
    s.pauses = pauses;
    s.structured = ctx.options.structured;
    return s;
}

WorkerSteps::WorkerSteps(RunTimings timings) : timings_(std::move(timings)) {}

WorkerSteps::~WorkerSteps() = default;

void WorkerSteps::prepare(const RunContext& ctx) {
    // A second call would replace the session and drop what the old one held in memory.
    session_ = std::make_unique<net::FetchSession>(timings_.fetch);
    session_->set_cooldown_path(ctx.app_dir / platform::to_path(net::COOLDOWN_FILE));
}

RetryOutcome WorkerSteps::retry_pending(const RunContext& ctx, const office::ClientRecord& client,
                                        office::State& state) {
    // --marks limits only a pending-only run.
    static const std::set<std::string> all;
    // The download:: prefix is needed: inside the class the plain name finds the member function,
    // whose parameters differ.
    return download::retry_pending(*session_, ctx.app_dir, client, state, ctx.until_date,
                                   ctx.options.pending_only ? ctx.selection : all, ctx.options.structured);
}

SyncOutcome WorkerSteps::drain_client(const RunContext& ctx, const office::ClientRecord& client,
                                      office::State& state) {
    // The window's downloads skip the pending PDFs; the structured forms left for later
    // are no pending documents, and would otherwise wait for a retry of the pending tab
    // (which has nothing to start when no PDF is pending).
    if (ctx.options.skip_pending && ctx.options.structured)
        download::retry_structured_forms(*session_, ctx.app_dir, client, state);
    // This comes after the forms retry and works on the same state object, so it sees what the
    // retry changed there.
    return download::drain_client(*session_, ctx.app_dir, client, state,
                                  sync_settings_for(ctx, timings_.sync), ctx.state_path);
}

void WorkerSteps::write_pending_lists(const RunContext& ctx, const office::ClientRecord& client,
                                      const office::State& state) {
    download::write_pending_lists(ctx.app_dir, client, state, ctx.until_date);
}

int WorkerSteps::prune_empty_month_folders(const RunContext& ctx, const office::ClientRecord& client) {
    return download::prune_empty_month_folders(office::client_base_dir(client, ctx.app_dir),
                                               office::client_name(client));
}

void WorkerSteps::close_browser() {
    render::close_browser();
}

void WorkerSteps::log_breaker_summary() {
    // Without prepare there is no session, and the call does nothing.
    if (session_) session_->breaker_summary();
}

void WorkerSteps::pause_after_client(std::chrono::milliseconds pause) {
    // Calling an empty std::function throws, so an unset hook has to lead to the real sleep.
    if (timings_.sleep)
        timings_.sleep(pause);
    else
        std::this_thread::sleep_for(pause);
}

std::string WorkerSteps::now_text() {
    return local_iso_seconds();
}

}  // namespace kivotos::download

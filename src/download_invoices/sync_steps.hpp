#pragma once
// The per-client steps of a download run that the client sync and the pending work
// provide: retry, drain, pending workbooks and pruning of empty month folders.
#include <memory>

#include "download_invoices/client_sync.hpp"
#include "download_invoices/worker_run.hpp"

namespace kivotos::download {

// Fills those steps of `steps`; every one of them uses the run's one fetch session.
// `pauses` defaults to the real pauses between pages and between drain rounds.
void add_sync_steps(RunSteps& steps, std::shared_ptr<net::FetchSession> session, SyncPauses pauses = {});

// The settings of a pass for this run (base address of --env, page cap, default start
// date, cut-off date).
SyncSettings sync_settings_for(const RunContext& ctx, const SyncPauses& pauses);

}  // namespace kivotos::download

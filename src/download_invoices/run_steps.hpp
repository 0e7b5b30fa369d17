#pragma once
#include "download_invoices/worker_run.hpp"

namespace kivotos::download {

// The steps of a real run: the client drain, pending retries and workbooks, pruning,
// the browser and the fetch session's breaker summary.
RunSteps worker_run_steps();

}  // namespace kivotos::download

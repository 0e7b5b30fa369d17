#pragma once
// Retrying a client's pending entries: the documents whose PDF could not be had, or
// that the cut-off date held back.
#include <filesystem>
#include <set>
#include <string>

#include "download_invoices/client_outcome.hpp"
#include "net/guarded_fetch.hpp"
#include "office/registry.hpp"
#include "office/state_store.hpp"

namespace kivotos::download {

// Retries the client's pending entries (all of them, or only `selection` when it is
// not empty) and updates the pending map in the state, each entry kept with the cause
// of its last failure.
RetryOutcome retry_pending(net::FetchSession& session, const std::filesystem::path& app_dir,
                           const office::ClientRecord& client, office::State& state,
                           const std::string& until_date, const std::set<std::string>& selection = {});

}  // namespace kivotos::download

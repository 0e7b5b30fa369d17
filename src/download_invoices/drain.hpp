#pragma once
// A client's daily sync within one run: pass after pass while myDATA has more pages,
// up to MAX_DRAIN_ROUNDS.
#include <filesystem>

#include "download_invoices/client_sync.hpp"

namespace kivotos::download {

// Up to MAX_DRAIN_ROUNDS passes, saving the state to `state_path` after every capped
// one (a failed save there is thrown: it ends the run). Its outcome's `more` is true
// when the client still had more pages after the last round; how the paging last
// stopped is the last pass's, the counts are all the passes'.
SyncOutcome drain_client(net::FetchSession& session, const std::filesystem::path& app_dir,
                         const office::ClientRecord& client, office::State& state,
                         const SyncSettings& settings, const std::filesystem::path& state_path);

}  // namespace kivotos::download

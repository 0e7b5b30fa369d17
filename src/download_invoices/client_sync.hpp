#pragma once
// One client's daily sync: page through the documents myDATA lists above the saved
// MARK, file each document's PDF in the month folder of its issue date, keep what
// could not be had as pending, and move the saved MARK only as far as is safe.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "download_invoices/client_outcome.hpp"
#include "net/guarded_fetch.hpp"
#include "office/registry.hpp"
#include "office/state_store.hpp"

namespace kivotos::download {

inline constexpr int DEFAULT_MAX_PAGES = 20;
inline constexpr int MAX_DRAIN_ROUNDS = 5;
inline constexpr std::string_view OPERATION_REQUEST_DOCS = "RequestDocs";

// The fixed pauses of a sync. Real runs use the defaults; tests pass a recording
// sleeper so that they neither wait nor lose sight of the pauses.
struct SyncPauses {
    std::chrono::milliseconds between_pages{3000};
    std::chrono::milliseconds between_rounds{3000};
    std::function<void(std::chrono::milliseconds)> sleep;  // empty: std::this_thread::sleep_for
};

// Sleeps through one of the pauses (the injected sleeper when there is one).
void pause_for(const SyncPauses& pauses, std::chrono::milliseconds how_long);

// What one pass needs from the run besides the client and the state.
struct SyncSettings {
    std::string base_url;  // myDATA base address (ends in /myDATA)
    std::string operation = std::string(OPERATION_REQUEST_DOCS);
    int max_pages = DEFAULT_MAX_PAGES;  // --max-pages
    std::string default_since;          // --since-date (may be empty)
    std::string until_date;             // resolved --until-date (empty: no cut-off)
    SyncPauses pauses;
    bool structured = true;  // the structured e-invoice beside each PDF (--no-structured: not)
};

// One pass over the client's new documents. Changes the state in memory (plus
// checkpoints every CHECKPOINT_EVERY attempted documents). Its outcome's `more` is true
// when the pass stopped at the page cap while myDATA still had more pages.
SyncOutcome process_client(net::FetchSession& session, const std::filesystem::path& app_dir,
                           const office::ClientRecord& client, office::State& state,
                           const SyncSettings& settings);

}  // namespace kivotos::download

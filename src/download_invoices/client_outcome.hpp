#pragma once
// What a client's sync and pending retry tell the run about how they ended, and the
// record the run keeps of it (office/last_run.hpp).
#include <string>

#include "office/last_run.hpp"
#include "office/registry.hpp"
#include "pdf/save_pdf.hpp"

namespace kivotos::download {

// Why the paging of a pass stopped before the end of myDATA's list.
enum class ReadStop {
    none,          // read to the end (or to the page cap)
    network,       // no answer
    rate_limited,  // 429
    refused,       // 401 or 403
    http_error,    // another error status
    garbled,       // an empty or unreadable body
};

// One pass (process_client) or the passes of a drain (drain_client).
struct SyncOutcome {
    bool more = false;  // a pass: capped; a drain: more pages after its last round
    ReadStop stop = ReadStop::none;
    long http_status = 0;          // of the answer that stopped the paging
    bool folder_unusable = false;  // a pass stopped at a folder that cannot be written
    int saved = 0;                 // PDFs saved
    int failed = 0;                // attempts that failed
};

// One retry of a client's pending entries.
struct RetryOutcome {
    int saved = 0;
    int failed = 0;  // attempted and still not had
    bool folder_unusable = false;
};

// A client's handling in one run, as the run driver saw it.
struct ClientOutcome {
    std::optional<SyncOutcome> sync;  // absent in a pending-only run
    RetryOutcome retry;
    bool folder_unusable = false;  // a step outside the sync and the retry met an unusable folder
};

// The record of that handling, at `at`, with the client's pending entries after it.
office::LastRun last_run_of(const ClientOutcome& outcome, const office::ClientRecord& client, std::string at,
                            long pending_now);

// The pending entry's cause for an attempt that failed.
std::string pending_cause_of(const pdf::SaveOutcome& outcome);

}  // namespace kivotos::download

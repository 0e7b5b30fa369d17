/*
 * Reduces what a sync and a pending retry reported to one LastRun, and a failed PDF attempt to the
 * cause text its pending entry carries. The counts of both halves are added up, then one result is
 * chosen: a paging stop found in the table comes first, an unusable folder second, and otherwise
 * LastRun keeps its default result. Neither function logs or stores anything; the caller keeps
 * what they return.
 */
#include "download_invoices/client_outcome.hpp"

#include "office/pending_cause.hpp"

namespace kivotos::download {

namespace {

// What each way the paging stopped early makes of the client's result.
struct StopVerdict {
    ReadStop stop;
    office::ClientResult result;
    std::string_view cause;
    bool with_status;  // the answer's status tells the accountant something
};

// ReadStop::none has no row, so a list read to its end matches nothing and goes on to the folder
// check. A new kind of stop needs a row here, or it would be recorded as if the paging had not
// stopped.
constexpr StopVerdict STOP_VERDICTS[] = {
    {ReadStop::refused, office::ClientResult::refused, "", true},
    {ReadStop::network, office::ClientResult::unreachable, office::CAUSE_NETWORK, false},
    {ReadStop::rate_limited, office::ClientResult::unreachable, office::CAUSE_RATE_LIMITED, true},
    {ReadStop::http_error, office::ClientResult::unreachable, office::CAUSE_HTTP, true},
    {ReadStop::garbled, office::ClientResult::unreachable, office::CAUSE_GARBLED, false},
};

}  // namespace

office::LastRun last_run_of(const ClientOutcome& o, const office::ClientRecord& client, std::string at,
                            long pending_now) {
    office::LastRun r;
    r.at = std::move(at);
    r.via_office = client.via_office;
    r.new_pdfs = o.retry.saved;
    r.failed = o.retry.failed;
    r.pending = pending_now;
    bool folder = o.folder_unusable || o.retry.folder_unusable;
    // In a pending-only run there is no sync and the retry's counts stand alone. With both, a
    // retry that saved 2 and a sync that saved 5 give new_pdfs 7.
    if (o.sync) {
        r.new_pdfs += o.sync->saved;
        r.failed += o.sync->failed;
        r.more_pages = o.sync->more;
        folder = folder || o.sync->folder_unusable;
        // A client that myDATA did not let us read is that first: what its folder did
        // after that matters less.
        for (const StopVerdict& v : STOP_VERDICTS) {
            if (v.stop != o.sync->stop) continue;
            r.result = v.result;
            r.cause = std::string(v.cause);
            if (v.with_status) r.http_status = o.sync->http_status;
            return r;
        }
    }
    if (folder) {
        r.result = office::ClientResult::folder;
        // Clears what sync->more may have set above: a folder result carries no more-pages flag.
        r.more_pages = false;
    }
    return r;
}

std::string pending_cause_of(const pdf::SaveOutcome& outcome) {
    switch (outcome.failure) {
        case pdf::SaveFailure::none:
            return {};
        case pdf::SaveFailure::no_answer:
            return std::string(office::PENDING_CAUSE_NO_ANSWER);
        case pdf::SaveFailure::status:
            return office::pending_cause_status(outcome.status);
        case pdf::SaveFailure::not_pdf:
            return std::string(office::PENDING_CAUSE_NOT_PDF);
        case pdf::SaveFailure::not_client:
            return std::string(office::PENDING_CAUSE_NOT_CLIENT);
        case pdf::SaveFailure::render:
            return std::string(office::PENDING_CAUSE_RENDER);
        case pdf::SaveFailure::given_up:
            return std::string(office::PENDING_CAUSE_GIVEN_UP);
    }
    // The switch has no default, so a compiler can warn when a new SaveFailure has no case.
    return {};
}

}  // namespace kivotos::download

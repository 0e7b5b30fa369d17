#include "download_invoices/client_outcome.hpp"

#include "office/pending_cause.hpp"

namespace kivotos::download {

namespace {

// What each way the paging stopped early makes of the client's result.
struct StopVerdict {
    ReadStop stop;
    ClientResult result;
    std::string_view cause;
    bool with_status;  // the answer's status tells the accountant something
};

constexpr StopVerdict STOP_VERDICTS[] = {
    {ReadStop::refused, ClientResult::refused, "", true},
    {ReadStop::network, ClientResult::unreachable, CAUSE_NETWORK, false},
    {ReadStop::rate_limited, ClientResult::unreachable, CAUSE_RATE_LIMITED, true},
    {ReadStop::http_error, ClientResult::unreachable, CAUSE_HTTP, true},
    {ReadStop::garbled, ClientResult::unreachable, CAUSE_GARBLED, false},
};

}  // namespace

LastRun last_run_of(const ClientOutcome& o, const ClientRecord& client, std::string at, long pending_now) {
    LastRun r;
    r.at = std::move(at);
    r.via_office = client.via_office;
    r.new_pdfs = o.retry.saved;
    r.failed = o.retry.failed;
    r.pending = pending_now;
    bool folder = o.folder_unusable || o.retry.folder_unusable;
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
        r.result = ClientResult::folder;
        r.more_pages = false;
    }
    return r;
}

std::string pending_cause_of(const pdf::SaveOutcome& outcome) {
    switch (outcome.failure) {
        case pdf::SaveFailure::none:
            return {};
        case pdf::SaveFailure::no_answer:
            return std::string(PENDING_CAUSE_NO_ANSWER);
        case pdf::SaveFailure::status:
            return pending_cause_status(outcome.status);
        case pdf::SaveFailure::not_pdf:
            return std::string(PENDING_CAUSE_NOT_PDF);
        case pdf::SaveFailure::not_client:
            return std::string(PENDING_CAUSE_NOT_CLIENT);
        case pdf::SaveFailure::render:
            return std::string(PENDING_CAUSE_RENDER);
        case pdf::SaveFailure::given_up:
            return std::string(PENDING_CAUSE_GIVEN_UP);
    }
    return {};
}

}  // namespace kivotos::download

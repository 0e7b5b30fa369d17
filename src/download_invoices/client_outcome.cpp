#include "download_invoices/client_outcome.hpp"

#include "office/pending_cause.hpp"

namespace kivotos::download {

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
        switch (o.sync->stop) {
            case ReadStop::none:
                break;
            case ReadStop::refused:
                r.result = ClientResult::refused;
                r.http_status = o.sync->http_status;
                return r;
            case ReadStop::network:
                r.result = ClientResult::unreachable;
                r.cause = CAUSE_NETWORK;
                return r;
            case ReadStop::rate_limited:
                r.result = ClientResult::unreachable;
                r.cause = CAUSE_RATE_LIMITED;
                r.http_status = o.sync->http_status;
                return r;
            case ReadStop::http_error:
                r.result = ClientResult::unreachable;
                r.cause = CAUSE_HTTP;
                r.http_status = o.sync->http_status;
                return r;
            case ReadStop::garbled:
                r.result = ClientResult::unreachable;
                r.cause = CAUSE_GARBLED;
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

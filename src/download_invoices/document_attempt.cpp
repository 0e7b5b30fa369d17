#include "download_invoices/document_attempt.hpp"

#include "common/output.hpp"
#include "common/worker_events.hpp"
#include "download_invoices/client_outcome.hpp"
#include "office/month_folders.hpp"
#include "office/state_store.hpp"
#include "pdf/structured_pdf.hpp"
#include "platform/platform.hpp"

namespace kivotos::download {

DocumentAttempts::DocumentAttempts(net::FetchSession& session, FilingClient client, std::size_t total,
                                   AttemptPolicy policy)
    : session_(session), client_(std::move(client)), total_(total), policy_(std::move(policy)) {}

void DocumentAttempts::progress(std::size_t position, const std::string& mark) const {
    event::emit(event::Progress{
        client_.name, static_cast<std::int64_t>(position), static_cast<std::int64_t>(total_), saved_,
        policy_.progress_failed == ProgressFailed::kept_pending ? kept() : failed_, mark});
}

void DocumentAttempts::before(std::size_t position, const std::string& mark) {
    if (policy_.progress == ProgressAt::before_each_document) progress(position, mark);
}

DocumentOutcome DocumentAttempts::attempt(std::size_t position, const DocumentToFile& doc) {
    const std::string place = std::string(policy_.line_indent) + "(" + std::to_string(position) + "/" +
                              std::to_string(total_) + ") ";
    log(place + "MARK " + doc.mark + " (" + doc.issue_date + ")...");
    ++attempted_;
    DocumentOutcome outcome;
    try {
        const std::filesystem::path folder =
            office::doc_folder_for(client_.base, client_.name, doc.folder_date);
        if (!doc.link.empty()) {
            outcome.asked = true;
            outcome.pdf =
                pdf::save_pdf_outcome(session_, doc.link, doc.mark, folder, client_.credentials, client_.afm);
            structured_step(doc, folder, outcome);
        }
    } catch (const std::filesystem::filesystem_error& e) {
        if (policy_.unusable_folder == UnusableFolder::ends_run) throw;
        log_unusable_folder(client_.name, e);
        ++failed_;
        outcome.folder_unusable = true;
        if (policy_.keep) policy_.keep(doc, outcome);
        return outcome;
    }
    if (outcome.saved()) {
        ++saved_;
        if (policy_.say_saved)
            log(LineKind::ok, place + "Mark " + doc.mark +
                                  ": κατέβηκε OK (σύνολο επιτυχιών: " + std::to_string(saved_) + ")");
    } else if (outcome.asked) {
        ++failed_;
    } else {
        ++not_asked_;
    }
    if (policy_.keep) policy_.keep(doc, outcome);
    if (policy_.progress == ProgressAt::after_attempt) progress(position, doc.mark);
    const std::size_t count = policy_.checkpoint_at == CheckpointAt::attempts ? attempted_ : position;
    if (policy_.checkpoint && count % office::CHECKPOINT_EVERY == 0) policy_.checkpoint();
    return outcome;
}

// In the document's own pacing: its host was admitted and paced for the PDF, so the
// forms are asked at once, and a host refused for the PDF is not asked at all.
void DocumentAttempts::structured_step(const DocumentToFile& doc, const std::filesystem::path& folder,
                                       DocumentOutcome& outcome) {
    if (!client_.structured || !doc.download_link) return;
    if (outcome.pdf.failure == pdf::SaveFailure::given_up) return;
    StructuredOutcome& s = outcome.structured;
    s.asked = true;
    pdf::StructuredFetch fetched =
        pdf::fetch_structured_document(session_, doc.link, doc.mark, client_.credentials, client_.afm);
    s.end = fetched.end;
    if (fetched.end != pdf::StructuredEnd::accepted) return;
    try {
        pdf::file_structured_document(fetched.bytes, folder, doc.mark, fetched.form);
    } catch (const std::filesystem::filesystem_error& e) {
        // The PDF, if filed, stays filed; only the structured form waits.
        log(LineKind::warn, "    Mark " + doc.mark + ": το δομημένο παραστατικό δεν γράφτηκε (" +
                                platform::system_error_text(e.code()) +
                                ") - ξαναδοκιμάζεται στο επόμενο τρέξιμο.");
        s.end = pdf::StructuredEnd::retry;
        return;
    }
    s.form = fetched.form;
    s.document = std::move(fetched.document);
    if (!outcome.pdf.saved)
        s.pdf_made = pdf::save_pdf_from_structured(*s.document, doc.mark, folder, client_.afm);
}

office::PendingEntry pending_entry_of(const DocumentToFile& doc, const DocumentOutcome& outcome) {
    return {doc.link, doc.issue_date, pending_cause_of(outcome.pdf), doc.download_link};
}

void keep_structured(office::XmlPendingMap& later, const DocumentToFile& doc,
                     const DocumentOutcome& outcome) {
    if (!outcome.structured.asked) return;
    if (outcome.saved() && outcome.structured.end == pdf::StructuredEnd::retry)
        later.set(doc.mark, doc.link, doc.folder_date);
    else
        later.remove(doc.mark);
}

void log_unusable_folder(const std::string& client_name, const std::filesystem::filesystem_error& error) {
    const std::filesystem::path& folder = error.path1();
    log(LineKind::warn, "[" + client_name + "] Προειδοποίηση: ο φάκελος " + platform::from_path(folder) +
                            " δεν γράφεται (" + platform::system_error_text(error.code()) +
                            ") - ο πελάτης σταματά εδώ σε αυτό το τρέξιμο· ό,τι δεν αποθηκεύτηκε μένει "
                            "εκκρεμές ή ξαναδιαβάζεται "
                            "στο επόμενο. Skipped.");
}

}  // namespace kivotos::download

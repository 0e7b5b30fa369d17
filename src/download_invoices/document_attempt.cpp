#include "download_invoices/document_attempt.hpp"

#include "common/output.hpp"
#include "common/worker_events.hpp"
#include "office/month_folders.hpp"
#include "office/state_store.hpp"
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

void log_unusable_folder(const std::string& client_name, const std::filesystem::filesystem_error& error) {
    const std::filesystem::path& folder = error.path1();
    log(LineKind::warn, "[" + client_name + "] Προειδοποίηση: ο φάκελος " + platform::from_path(folder) +
                            " δεν γράφεται (" + platform::system_error_text(error.code()) +
                            ") - ο πελάτης σταματά εδώ σε αυτό το τρέξιμο· ό,τι δεν αποθηκεύτηκε μένει "
                            "εκκρεμές ή ξαναδιαβάζεται "
                            "στο επόμενο. Skipped.");
}

}  // namespace kivotos::download

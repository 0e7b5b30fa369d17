#include "download_invoices/pending_retry.hpp"

#include "common/file_names.hpp"
#include "common/output.hpp"
#include "common/strings.hpp"
#include "common/worker_events.hpp"
#include "download_invoices/document_attempt.hpp"
#include "download_invoices/index_update.hpp"
#include "download_invoices/structured_rows.hpp"
#include "mydata/document_link.hpp"
#include "mydata/mydata_client.hpp"
#include "office/month_folders.hpp"
#include "office/pending_cause.hpp"
#include "office/pending_map.hpp"
#include "office/registry.hpp"
#include "office/xml_pending.hpp"
#include "platform/platform.hpp"

namespace kivotos::download {

namespace fs = std::filesystem;

void retry_structured_forms(net::FetchSession& session, const fs::path& app_dir,
                            const office::ClientRecord& client, office::State& state) {
    const std::string name = office::client_name(client);
    office::XmlPendingMap later(state, name);
    if (later.empty()) return;
    const fs::path base = office::client_base_dir(client, app_dir);
    const net::Credentials credentials =
        mydata::credential_headers(trim(client.aade_user_id), trim(client.subscription_key));
    const std::string afm = trim(client.afm);
    const std::vector<office::PendingItem> items = later.items();
    log(LineKind::info, "[" + name + "] Ξαναζητούνται " + std::to_string(items.size()) +
                            " δομημένα παραστατικά που δεν είχαν έρθει...");
    std::vector<index::StructuredRow> rows;
    std::vector<std::pair<std::string, einvoice::Document>> documents;
    int filed = 0;
    for (const office::PendingItem& item : items) {
        const std::string& mark = item.mark;
        try {
            const fs::path folder = office::doc_folder_for(base, name, item.entry.date);
            if (fs::exists(folder / platform::to_path(safe_xml_file_name(mark)))) {
                later.remove(mark);
                continue;
            }
            log("    MARK " + mark + " (" + item.entry.date + "): δομημένο παραστατικό...");
            pdf::StructuredFetch got = pdf::retry_structured_document(
                session, mydata::clean_pdf_url(item.entry.url), mark, folder, credentials, afm);
            if (got.end == pdf::StructuredEnd::retry) continue;
            later.remove(mark);
            if (got.document) {
                ++filed;
                rows.push_back(structured_row(mark, *got.document, false));
                documents.emplace_back(mark, std::move(*got.document));
            }
        } catch (const fs::filesystem_error& e) {
            log(LineKind::warn, "    Mark " + mark + ": το δομημένο παραστατικό δεν γράφτηκε (" +
                                    platform::system_error_text(e.code()) +
                                    ") - ξαναδοκιμάζεται στο επόμενο τρέξιμο.");
            break;  // the client's folder: the others would meet it too
        }
    }
    later.put_into(state);
    update_structured_index(base, name, rows);
    // Their index rows were written by the pass without the form: what myDATA's answer
    // left empty is filled now, as the pass would have.
    if (!documents.empty()) {
        const auto filling = rows_filling_stored(index::load(office::client_dir_of(base, name)), documents);
        if (!filling.empty()) update_index(base, name, filling);
    }
    log(filed == static_cast<int>(items.size()) ? LineKind::ok : LineKind::info,
        "[" + name + "] Δομημένα παραστατικά: " + std::to_string(filed) + " αποθηκεύτηκαν, " +
            std::to_string(later.size()) + " μένουν για το επόμενο τρέξιμο.");
}

namespace {

RetryOutcome retry_pending_pdfs(net::FetchSession& session, const fs::path& app_dir,
                                const office::ClientRecord& client, office::State& state,
                                const std::string& until_date, const std::set<std::string>& selection,
                                bool structured) {
    const std::string name = office::client_name(client);
    const std::string prefix = "[" + name + "] ";
    RetryOutcome outcome;
    office::PendingMap pending(state, name);
    if (pending.size() == 0) return outcome;

    const fs::path base = office::client_base_dir(client, app_dir);
    const std::set<std::string> existing = office::existing_marks(base, name);
    std::size_t removed = 0;
    for (const auto& item : pending.items())
        if (office::mark_saved(existing, item.mark) && pending.remove(item.mark)) ++removed;
    if (removed > 0)
        log(prefix + "Removed " + std::to_string(removed) + " pending entry(ies) whose PDF already exists.");
    pending.put_into(state);
    if (pending.size() == 0) return outcome;

    const std::size_t entries = pending.size();
    std::vector<office::PendingItem> targets;
    for (auto& item : pending.items())
        if (selection.empty() || selection.count(item.mark)) targets.push_back(std::move(item));
    if (targets.empty()) {
        log(LineKind::warn, prefix + "Κανένα από τα επιλεγμένα δεν είναι στα εκκρεμή - παραλείπεται.");
        return outcome;
    }
    // The targets go behind the entries left untouched, in their order, and each one kept
    // stays where it is: at every checkpoint and at the end the map holds the untouched
    // entries, then the kept ones, then those not reached yet as they were.
    for (const auto& target : targets) pending.move_to_end(target.mark);

    const std::size_t total = targets.size();
    log(LineKind::info,
        prefix + "Retrying " + std::to_string(total) + " previously failed/deferred PDF(s)" +
            (selection.empty() ? std::string() : " (επιλεγμένα από " + std::to_string(entries) + ")") +
            "...");
    event::emit(event::ClientStart{name, static_cast<std::int64_t>(total), event::KIND_PENDING});

    AttemptPolicy policy;
    policy.line_indent = "    ";
    policy.progress_failed = ProgressFailed::kept_pending;
    policy.checkpoint_at = CheckpointAt::positions;
    policy.say_saved = true;
    office::XmlPendingMap later(state, name);
    std::vector<index::StructuredRow> rows;
    policy.keep = [&](const DocumentToFile& doc, const DocumentOutcome& outcome) {
        if (outcome.folder_unusable) return;  // it stays as it was, and so do the targets after it
        if (outcome.saved())
            pending.remove(doc.mark);
        else if (!outcome.asked)
            pending.set(doc.mark, doc.link, doc.issue_date, std::string(office::PENDING_CAUSE_NO_LINK));
        else
            pending.set(doc.mark, pending_entry_of(doc, outcome));
        keep_structured(later, doc, outcome);
        if (const auto& document = outcome.structured.document; document && outcome.saved())
            rows.push_back(structured_row(doc.mark, *document, outcome.structured.pdf_made));
    };
    policy.checkpoint = [&] {
        pending.put_into(state);
        later.put_into(state);
        office::checkpoint(state, name);
    };
    DocumentAttempts attempts(
        session,
        {name, base, mydata::credential_headers(trim(client.aade_user_id), trim(client.subscription_key)),
         trim(client.afm), structured},
        total, policy);

    std::size_t unreached = 0;
    for (std::size_t i = 0; i < total; ++i) {
        const office::PendingItem& target = targets[i];
        const std::string link = mydata::clean_pdf_url(target.entry.url);
        const std::string& date = target.entry.date;
        if (!until_date.empty() && !date.empty() && date > until_date) {
            pending.set(target.mark, link, date, std::string(office::PENDING_CAUSE_DEFERRED));
            attempts.kept_without_attempt();
            continue;
        }
        if (attempts.attempt(i + 1, {target.mark, link, date, date, target.entry.structured})
                .folder_unusable) {
            // The client's folder is unusable: this and every later target stay pending.
            unreached = total - (i + 1);
            outcome.folder_unusable = true;
            break;
        }
    }

    pending.put_into(state);
    later.put_into(state);
    update_structured_index(base, name, rows);
    outcome.saved = attempts.saved();
    outcome.failed = attempts.failed();
    event::emit(event::ClientDone{name, event::KIND_PENDING, static_cast<std::int64_t>(total), outcome.saved,
                                  static_cast<std::int64_t>(attempts.kept() + unreached)});
    return outcome;
}

}  // namespace

RetryOutcome retry_pending(net::FetchSession& session, const fs::path& app_dir,
                           const office::ClientRecord& client, office::State& state,
                           const std::string& until_date, const std::set<std::string>& selection,
                           bool structured) {
    // First the forms left by earlier runs, so that one left for later by this retry's
    // own attempts is not asked twice in a run.
    if (structured && selection.empty()) retry_structured_forms(session, app_dir, client, state);
    return retry_pending_pdfs(session, app_dir, client, state, until_date, selection, structured);
}

}  // namespace kivotos::download

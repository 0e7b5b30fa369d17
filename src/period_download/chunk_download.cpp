#include "period_download/chunk_download.hpp"
#include "common/output.hpp"
#include "common/worker_events.hpp"
#include "download_invoices/client_outcome.hpp"
#include "download_invoices/document_attempt.hpp"
#include "download_invoices/index_update.hpp"
#include "download_invoices/pending_workbook.hpp"
#include "download_invoices/structured_rows.hpp"
#include "mydata/document_link.hpp"
#include "mydata/mydata_client.hpp"
#include "office/month_folders.hpp"
#include "office/run_lock.hpp"
#include "office/state_store.hpp"
#include "pdf/save_pdf.hpp"
#include "period_download/chunk_failures.hpp"
#include "platform/platform.hpp"
#include "render/render_stack.hpp"

namespace kivotos::period {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view LOCK_BUSY_MESSAGE =
    "ΣΦΑΛΜΑ: Άλλο κατέβασμα τρέχει ήδη (από το Kivotos ή άλλο παράθυρο). Περίμενε να τελειώσει ή ακύρωσέ το "
    "πρώτα - μετά ξαναπάτα Κατέβασμα.";

struct Counters {
    std::size_t saved = 0;
    std::size_t skipped = 0;
    std::size_t failed = 0;
    std::size_t no_link = 0;
};

}  // namespace

void download_chunk(PeriodContext& ctx, const DownloadChunk& chunk) {
    const auto& docs = chunk.docs;
    const std::size_t n = docs.size();
    const std::string& name = chunk.name;

    // Released when the chunk ends on an error too; the normal end releases it itself,
    // after client_done.
    office::RunLock lock(ctx.app_dir, "(Άντληση περιόδου - " + name + ")", office::end_run_on_lost_lock);
    if (!lock.held()) {
        office::report_lock_holder(lock.holder());
        log(LineKind::err, std::string(LOCK_BUSY_MESSAGE));
        return;
    }

    log(LineKind::info, "Βρέθηκαν " + std::to_string(n) + " παραστατικά. Ξεκινά το κατέβασμα PDF...");
    event::emit(event::ClientStart{name, static_cast<std::int64_t>(n), event::KIND_PERIOD});

    const std::string start_iso = format_iso_date(chunk.start);

    std::vector<ReportRow> rows;
    rows.reserve(n);
    std::vector<Failure> failures;
    std::vector<Failure> structured_later;  // PDFs filed whose structured form is for later
    std::vector<index::StructuredRow> structured_rows;
    std::vector<std::pair<std::string, einvoice::Document>> structured_documents;
    Counters c;
    download::AttemptPolicy policy;
    policy.progress = download::ProgressAt::before_each_document;
    policy.checkpoint_at = download::CheckpointAt::positions;
    policy.unusable_folder = download::UnusableFolder::ends_run;
    policy.keep = [&](const download::DocumentToFile& doc, const download::DocumentOutcome& outcome) {
        if (outcome.saved()) {
            rows.back().status = STATUS_SAVED;
            if (outcome.structured.end == pdf::StructuredEnd::retry)
                structured_later.push_back({doc.mark, doc.link, doc.folder_date});
            if (const auto& document = outcome.structured.document) {
                structured_rows.push_back(
                    download::structured_row(doc.mark, *document, outcome.structured.pdf_made));
                structured_documents.emplace_back(doc.mark, *document);
            }
            return;
        }
        rows.back().status = STATUS_FAILED;
        failures.push_back(
            {doc.mark, doc.link, doc.issue_date, download::pending_cause_of(outcome.pdf), doc.download_link});
    };
    policy.checkpoint = [&] { flush_failures(ctx.app_dir, name, failures); };
    download::DocumentAttempts attempts(
        ctx.session,
        {name, chunk.output_base,
         mydata::credential_headers(chunk.client.aade_user_id, chunk.client.subscription_key),
         chunk.client.afm, ctx.structured},
        n, policy);
    try {
        for (std::size_t i = 1; i <= n; ++i) {
            const auto& doc = docs[i - 1];
            rows.push_back(invoice_row(doc.element));
            ReportRow& row = rows.back();
            attempts.before(i, doc.mark);
            if (chunk.skip_existing && chunk.existing.count(doc.mark)) {
                ++c.skipped;
                row.status = STATUS_EXISTED;
                continue;
            }
            if (row.url.empty()) {
                ++c.no_link;
                row.status = STATUS_NO_LINK;
                continue;
            }
            const auto link = mydata::document_link(doc.element);
            attempts.attempt(
                i, {doc.mark, row.url, doc.issue_date, doc.issue_date.empty() ? start_iso : doc.issue_date,
                    link && link->is_download_link()});
        }
    } catch (...) {
        render::close_browser();
        throw;  // the lock is released on the way out
    }
    c.saved = static_cast<std::size_t>(attempts.saved());
    c.failed = static_cast<std::size_t>(attempts.failed());
    render::close_browser();

    const bool listed = write_chunk_pending_workbooks(chunk.output_base, name, failures);
    if (!failures.empty()) record_failures_centrally(ctx.app_dir, chunk.output_base, chunk.client, failures);
    record_structured_later(ctx.app_dir, name, structured_later);
    download::update_structured_index(chunk.output_base, name, structured_rows);
    // The month's index rows were written before its documents were fetched: what myDATA's
    // answer left empty is filled from the forms now, as the daily pass fills it.
    if (!structured_documents.empty()) {
        const auto filling =
            download::rows_filling_stored(index::load(chunk.client_folder), structured_documents);
        if (!filling.empty()) download::update_index(chunk.output_base, name, filling);
    }

    write_report(rows, chunk.client_folder, name, start_iso, format_iso_date(chunk.end), worker_log);

    const std::size_t sum = c.saved + c.skipped + c.failed + c.no_link;
    log("");
    log(LineKind::ok, "=== ΟΛΟΚΛΗΡΩΘΗΚΕ ===");
    log("ΒΡΕΘΗΚΑΝ ΣΤΟ myDATA: " + std::to_string(n) + " παραστατικά (" + format_dmy_date(chunk.start) +
        " – " + format_dmy_date(chunk.end) + ")");
    log("Αποθηκεύτηκαν τώρα: " + std::to_string(c.saved) + " PDF");
    if (c.skipped) log("Υπήρχαν ήδη: " + std::to_string(c.skipped));
    if (c.failed && listed)
        log(LineKind::warn, "Απέτυχαν: " + std::to_string(c.failed) + " — μπήκαν στα εκκρεμή, δες και " +
                                std::string(download::PENDING_LIST_FILENAME) +
                                " στους φακέλους ημερομηνιών.");
    else if (c.failed)
        log(LineKind::warn, "Απέτυχαν: " + std::to_string(c.failed) +
                                " — μπήκαν στα εκκρεμή (καρτέλα «Εκκρεμή»)· το " +
                                std::string(download::PENDING_LIST_FILENAME) +
                                " δεν γράφτηκε σε κάθε φάκελο (δες πιο πάνω).");
    if (c.no_link)
        log(LineKind::warn, "Χωρίς link στο myDATA: " + std::to_string(c.no_link) +
                                " (ο εκδότης δεν ανέβασε αρχείο - δεν υπάρχει PDF)");
    log("Έλεγχος αθροίσματος: " + std::to_string(c.saved) + " + " + std::to_string(c.skipped) + " + " +
        std::to_string(c.failed) + " + " + std::to_string(c.no_link) + " = " + std::to_string(sum) + " από " +
        std::to_string(n));
    log_totals(rows);
    log("Φάκελος: " + platform::from_path(fs::absolute(chunk.client_folder)));

    event::emit(event::ClientDone{name, event::KIND_PERIOD, static_cast<std::int64_t>(n),
                                  static_cast<std::int64_t>(c.saved), static_cast<std::int64_t>(c.failed)});
    lock.release();
}

}  // namespace kivotos::period

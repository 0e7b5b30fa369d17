#include "period_download/period_fetch.hpp"

#include <map>
#include <thread>

#include "common/output.hpp"
#include "common/utf8.hpp"
#include "download_invoices/client_sync.hpp"
#include "download_invoices/index_update.hpp"
#include "invoice_index/index.hpp"
#include "mydata/mydata_client.hpp"
#include "net/guarded_fetch.hpp"
#include "net/safe_url.hpp"
#include "office/month_folders.hpp"
#include "office/office_credential.hpp"
#include "period_download/chunk_download.hpp"
#include "platform/platform.hpp"

namespace kivotos::period {
namespace fs = std::filesystem;
namespace {

void pause(PeriodContext& ctx) {
    if (ctx.sleep)
        ctx.sleep(ctx.page_pause);
    else
        std::this_thread::sleep_for(ctx.page_pause);
}

void report_only_chunk(PeriodContext& ctx, const office::ClientRecord& client, Date start, Date end,
                       const fs::path& client_folder, const std::vector<mydata::ParsedDoc>& docs,
                       const std::set<std::string>& existing) {
    log(LineKind::info,
        "Βρέθηκαν " + std::to_string(docs.size()) + " παραστατικά. Δημιουργία ελέγχου περιόδου...");
    std::vector<ReportRow> rows;
    rows.reserve(docs.size());
    std::map<std::string, std::size_t> by_status;
    for (const auto& doc : docs) {
        ReportRow row = invoice_row(doc.element);
        if (existing.count(doc.mark))
            row.status = STATUS_PRESENT;
        else if (row.url.empty())
            row.status = STATUS_NO_LINK;
        else
            row.status = STATUS_MISSING;
        ++by_status[row.status];
        rows.push_back(std::move(row));
    }
    write_report(rows, client_folder, office::client_name(client), format_iso_date(start),
                 format_iso_date(end), worker_log);
    log("");
    log(LineKind::ok, "=== ΟΛΟΚΛΗΡΩΘΗΚΕ (έλεγχος περιόδου - χωρίς κατέβασμα PDF) ===");
    log("ΒΡΕΘΗΚΑΝ ΣΤΟ myDATA: " + std::to_string(docs.size()) + " παραστατικά");
    for (const auto& [status, count] : by_status) log("  " + status + ": " + std::to_string(count));
    log_totals(rows);
}

}  // namespace

std::optional<download::Listing> fetch_chunk_documents(PeriodContext& ctx, const office::ClientRecord& client,
                                                       Date start, Date end) {
    const std::string entity = office::entity_vat_number(client);
    download::ListingRequest request{ctx.base_url,
                                     std::string(download::OPERATION_REQUEST_DOCS),
                                     mydata::credential_headers(client.aade_user_id, client.subscription_key),
                                     {}};
    request.first.date_window = {format_dmy_date(start), format_dmy_date(end)};
    request.first.entity_vat_number = entity;
    download::Listing found =
        download::read_listing(ctx.session, request, {ctx.max_pages, false, false}, [&](int page, bool) {
            if (ctx.paged) pause(ctx);
            ctx.paged = true;
            log("Αναζήτηση στο myDATA: σελίδα " + std::to_string(page) + "...");
        });
    switch (found.stop) {
        case download::ReadStop::none:
            break;
        case download::ReadStop::network:
            log(LineKind::err, "ΣΦΑΛΜΑ ΔΙΚΤΥΟΥ: " + net::safe_err(found.error));
            return std::nullopt;
        case download::ReadStop::rate_limited:
            log(LineKind::warn, "Το myDATA έβαλε προσωρινό όριο ρυθμού (429). Δοκίμασε ξανά σε λίγα λεπτά.");
            return std::nullopt;
        case download::ReadStop::refused:
            log(LineKind::err, "ΣΦΑΛΜΑ ΠΡΟΣΒΑΣΗΣ (" + std::to_string(found.http_status()) + "): " +
                                   (entity.empty() ? std::string("λάθος aade_user_id ή subscription_key.")
                                                   : office::office_refusal(entity)));
            return std::nullopt;
        case download::ReadStop::http_error:
        case download::ReadStop::garbled:
            log(LineKind::err,
                "ΣΦΑΛΜΑ HTTP " + std::to_string(found.http_status()) + ": " +
                    utf8_first_chars(found.answer->body, 200) +
                    (entity.empty() ? std::string() : " - " + office::office_error_hint(entity)));
            return std::nullopt;
    }
    if (found.capped) {
        log(LineKind::err, "ΣΦΑΛΜΑ: το myDATA έδωσε πάνω από " + std::to_string(ctx.max_pages) +
                               " σελίδες για την περίοδο " + format_dmy_date(start) + " – " +
                               format_dmy_date(end) +
                               " χωρίς να τελειώσει η λίστα - ο μήνας δεν διαβάστηκε και δεν άλλαξε τίποτα.");
        return std::nullopt;
    }
    return found;
}

void fetch_period(PeriodContext& ctx, const office::ClientRecord& client, Date start, Date end,
                  const fs::path& output_base, bool skip_existing, Mode mode) {
    const std::string name = office::client_name(client);

    auto found = fetch_chunk_documents(ctx, client, start, end);
    if (!found) return;
    const auto& docs = found->docs;
    if (docs.empty()) {
        log(LineKind::info, "Δεν βρέθηκαν παραστατικά για την περίοδο " + format_dmy_date(start) + " – " +
                                format_dmy_date(end) + ".");
        return;
    }

    const fs::path client_folder = office::client_dir_of(output_base, name);
    const std::set<std::string> existing = office::existing_marks(output_base, name);

    std::vector<index::IndexRow> index_rows;
    index_rows.reserve(docs.size());
    for (const auto& doc : docs) index_rows.push_back(download::index_row_from_doc(doc.element, doc.mark));
    const bool indexed = download::update_index(output_base, name, index_rows);

    switch (mode) {
        case Mode::index_only:
            log("");
            log(LineKind::ok, "=== ΟΛΟΚΛΗΡΩΘΗΚΕ (χτίσιμο ευρετηρίου - χωρίς PDF, χωρίς αναφορά) ===");
            if (indexed)
                log(LineKind::ok, "Καταγράφηκαν " + std::to_string(docs.size()) + " παραστατικά στο " +
                                      std::string(index::INDEX_FILENAME) + ".");
            else
                log(LineKind::warn, "Δεν καταγράφηκε κανένα από τα " + std::to_string(docs.size()) +
                                        " παραστατικά: το " + std::string(index::INDEX_FILENAME) +
                                        " έμεινε όπως ήταν (δες την προειδοποίηση πιο πάνω).");
            return;
        case Mode::report_only:
            report_only_chunk(ctx, client, start, end, client_folder, docs, existing);
            return;
        case Mode::download:
            download_chunk(ctx, DownloadChunk{client, name, start, end, output_base, client_folder,
                                              skip_existing, docs, existing});
            return;
    }
}

std::string totals_line(const std::vector<ReportRow>& rows) {
    double net = 0, vat = 0, gross = 0;
    for (const auto& r : rows) {
        net += as_float(r.net);
        vat += as_float(r.vat);
        gross += as_float(r.gross);
    }
    return "Σύνολα περιόδου: Καθαρή αξία " + gr_thousands(net) + " € | ΦΠΑ " + gr_thousands(vat) +
           " € | Συνολική αξία " + gr_thousands(gross) + " €";
}

void log_totals(const std::vector<ReportRow>& rows) {
    log(totals_line(rows));
}

}  // namespace kivotos::period

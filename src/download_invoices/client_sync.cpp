#include "download_invoices/client_sync.hpp"

#include <thread>

#include "common/dates.hpp"
#include "common/output.hpp"
#include "common/strings.hpp"
#include "common/utf8.hpp"
#include "common/worker_events.hpp"
#include "download_invoices/document_attempt.hpp"
#include "download_invoices/index_update.hpp"
#include "download_invoices/listing.hpp"
#include "download_invoices/structured_rows.hpp"
#include "download_invoices/sync_rules.hpp"
#include "mydata/document_link.hpp"
#include "mydata/mydata_client.hpp"
#include "net/safe_url.hpp"
#include "office/month_folders.hpp"
#include "office/office_credential.hpp"
#include "office/pending_cause.hpp"
#include "office/pending_map.hpp"
#include "office/xml_pending.hpp"
#include "platform/platform.hpp"

namespace kivotos::download {

namespace fs = std::filesystem;

void pause_for(const SyncPauses& pauses, std::chrono::milliseconds how_long) {
    if (pauses.sleep)
        pauses.sleep(how_long);
    else
        std::this_thread::sleep_for(how_long);
}

namespace {

struct PassCounters {
    int scanned = 0, ignored = 0, duplicates = 0, no_link = 0, deferred = 0, attempted = 0, saved = 0,
        failed = 0;
};

// The client's side of one pass: who it is, where its PDFs go, what it last read.
struct PassClient {
    std::string name;
    std::string prefix;  // "[name] "
    std::string entity;  // entityVatNumber: the client's ΑΦΜ when served through the office
    std::string since;   // the client's start date
    fs::path base;       // client_base_dir
    std::string afm;
    net::Credentials credentials;
    std::int64_t last = 0;  // the saved MARK the pass asks above
    std::string last_mark;
};

PassClient pass_client(const fs::path& app_dir, const office::ClientRecord& client,
                       const office::State& state, const SyncSettings& s) {
    PassClient p;
    p.name = office::client_name(client);
    p.prefix = "[" + p.name + "] ";
    p.entity = office::entity_vat_number(client);
    p.since = office::client_since_date(client, s.default_since);
    p.base = office::client_base_dir(client, app_dir);
    p.afm = trim(client.afm);
    p.credentials = mydata::credential_headers(trim(client.aade_user_id), trim(client.subscription_key));
    p.last = office::saved_mark(state, p.name);
    p.last_mark = std::to_string(p.last);
    return p;
}

// Pages through the client's documents above the saved MARK (with the first sync's
// date window, if any), saying each page; a stop is said by its own line.
Listing read_pass(net::FetchSession& session, const PassClient& p,
                  const std::optional<std::pair<std::string, std::string>>& window, const SyncSettings& s) {
    ListingRequest request{s.base_url, s.operation, p.credentials, {}};
    request.first.mark = p.last_mark;
    request.first.date_window = window;
    request.first.entity_vat_number = p.entity;
    const std::string& op = s.operation;
    Listing listing =
        read_listing(session, request, {s.max_pages, true, true}, [&](int page, bool continuation) {
            if (page > 1) pause_for(s.pauses, s.pauses.between_pages);
            log(p.prefix + op + ": page " + std::to_string(page) + ", mark > " + p.last_mark +
                (continuation ? " (continuation)" : ""));
            event::emit(event::ScanPage{p.name, page});
        });

    const std::string office_hint =
        p.entity.empty() ? std::string() : " - " + office::office_error_hint(p.entity);
    switch (listing.stop) {
        case ReadStop::none:
            break;
        case ReadStop::network:
            log(LineKind::err, p.prefix + "NETWORK ERROR on " + op + ": " + net::safe_err(listing.error));
            break;
        case ReadStop::rate_limited: {
            const net::Response& r = *listing.answer;
            std::string line =
                p.prefix + "RATE LIMITED on " + op + " (429). " + utf8_first_chars(r.body, 200) + " ";
            if (auto after = r.header("Retry-After"); after && !after->empty())
                line += "Ο πάροχος ζητά αναμονή " + *after + "s. ";
            log(LineKind::warn,
                line + "Stopping for this run - state is saved, next run continues from here.");
            break;
        }
        case ReadStop::refused:
            log(LineKind::err, p.prefix + "AUTH ERROR (" + std::to_string(listing.http_status()) + ") on " +
                                   op +
                                   (p.entity.empty() ? std::string(" - check aade_user_id/subscription_key.")
                                                     : " - " + office::office_refusal(p.entity)));
            break;
        case ReadStop::http_error:
            log(LineKind::err, p.prefix + "HTTP ERROR " + std::to_string(listing.http_status()) + " on " +
                                   op + ": " + utf8_first_chars(listing.answer->body, 300) + office_hint);
            break;
        case ReadStop::garbled:
            log(LineKind::err, p.prefix + op + ": κενή/ακατάληπτη απάντηση - σταμάτησε εδώ.");
            break;
    }
    return listing;
}

// What handling the documents of a pass gave.
struct Filed {
    PassCounters n;
    std::vector<index::IndexRow> rows;             // for the index: every document but the ignored ones
    std::vector<index::StructuredRow> structured;  // for ΕΥΡΕΤΗΡΙΟ_XML.csv: the structured forms filed
    bool folder_unusable = false;                  // the pass stopped at a folder that cannot be written
};

// Whether the document's link came from a provider's download field (read only for the
// documents that are attempted or kept for later: a walk of the element).
bool is_download_link(pugi::xml_node element) {
    const auto found = mydata::document_link(element);
    return found && found->is_download_link();
}

// Decides each document of the listing in turn (ignore, index, skip as saved, defer,
// or attempt it), keeps the pending map up to date and puts it into the state, with a
// checkpoint every CHECKPOINT_EVERY attempts.
Filed file_documents(net::FetchSession& session, const PassClient& p,
                     const std::vector<mydata::ParsedDoc>& docs, office::State& state,
                     const SyncSettings& s) {
    const std::set<std::string> existing = office::existing_marks(p.base, p.name);
    office::PendingMap pending(state, p.name);
    office::XmlPendingMap later(state, p.name);
    Filed f;
    PassCounters& n = f.n;
    n.scanned = static_cast<int>(docs.size());

    log(LineKind::info,
        p.prefix + "Βρέθηκαν " + std::to_string(n.scanned) + " παραστατικά - ξεκινά η επεξεργασία...");
    event::emit(event::ClientStart{p.name, n.scanned, event::KIND_DOWNLOAD});

    AttemptPolicy policy;
    policy.line_indent = "    ";
    policy.keep = [&](const DocumentToFile& doc, const DocumentOutcome& outcome) {
        if (outcome.saved())
            pending.remove(doc.mark);
        else if (outcome.folder_unusable)
            pending.set(doc.mark, {doc.link, doc.issue_date, {}, doc.download_link});
        else
            pending.set(doc.mark, pending_entry_of(doc, outcome));
        keep_structured(later, doc, outcome);
        if (const auto& document = outcome.structured.document; document && outcome.saved()) {
            fill_from_structured(f.rows.back(), *document);
            f.structured.push_back(structured_row(doc.mark, *document, outcome.structured.pdf_made));
        }
    };
    policy.checkpoint = [&] {
        pending.put_into(state);
        later.put_into(state);
        office::checkpoint(state, p.name);
    };
    DocumentAttempts attempts(session, {p.name, p.base, p.credentials, p.afm, s.structured}, docs.size(),
                              policy);

    f.rows.reserve(docs.size());
    for (std::size_t i = 0; i < docs.size(); ++i) {
        const mydata::ParsedDoc& d = docs[i];
        index::IndexRow row = index_row_from_doc(d.element, d.mark);
        const std::string link = row.url;
        DocAction action = decide_document(d.issue_date, p.since, s.until_date,
                                           office::mark_saved(existing, d.mark), !link.empty());
        if (action == DocAction::ignored) {
            ++n.ignored;
            continue;
        }
        f.rows.push_back(std::move(row));
        switch (action) {
            case DocAction::duplicate:
                ++n.duplicates;
                pending.remove(d.mark);
                continue;
            case DocAction::no_link:
                ++n.no_link;  // an older pending entry of it stays as it is
                continue;
            case DocAction::deferred:
                ++n.deferred;
                pending.set(d.mark, {link, d.issue_date, std::string(office::PENDING_CAUSE_DEFERRED),
                                     is_download_link(d.element)});
                continue;
            default:
                break;
        }
        // The client's folder is unusable: its pass ends here, keeping this document
        // pending and the saved MARK where it was, so nothing is lost.
        if (attempts.attempt(i + 1, {d.mark, link, d.issue_date, d.issue_date, is_download_link(d.element)})
                .folder_unusable) {
            f.folder_unusable = true;
            break;
        }
    }
    n.attempted = attempts.attempted();
    n.saved = attempts.saved();
    n.failed = attempts.failed();
    pending.put_into(state);
    later.put_into(state);
    return f;
}

// client_done and the pass's summary line.
void report_pass(const PassClient& p, const office::ClientRecord& client, const Filed& f, int pages,
                 const std::string& date_range, const SyncSettings& s) {
    const PassCounters& n = f.n;
    event::emit(event::ClientDone{p.name, event::KIND_DOWNLOAD, n.scanned, n.saved, n.failed,
                                  event::PassCounts{n.deferred, n.no_link, n.duplicates}});

    const std::string folder = platform::from_path(p.base / platform::to_path(client.client_folder_name));
    // A pass with failures is not the success its "Saved" would make it look.
    log(n.failed == 0 ? LineKind::ok : LineKind::warn,
        p.prefix + s.operation + ": scanned " + std::to_string(n.scanned) + " document(s) across " +
            std::to_string(pages) + " page(s), issue dates " + date_range + ". Saved " +
            std::to_string(n.saved) + " PDF(s), " + std::to_string(n.failed) +
            " failed (will retry next run), " + std::to_string(n.deferred) + " deferred (issued after " +
            s.until_date + ", will download on a later run), " + std::to_string(n.no_link) +
            " without any link, " + std::to_string(n.duplicates) + " already saved, ignored " +
            std::to_string(n.ignored) + " (issued before " + p.since + ") in " + folder +
            " (one folder per issue date)");
}

// Moves the saved MARK only as far as no document below it can have been missed.
void move_mark(const PassClient& p, bool fully_read, bool capped, bool ascending, std::int64_t highest,
               office::State& state, const SyncSettings& s) {
    const std::string& op = s.operation;
    switch (decide_mark_move(fully_read, capped, ascending, highest, p.last)) {
        case MarkMove::to_highest:
            office::set_saved_mark(state, p.name, highest);
            break;
        case MarkMove::to_highest_capped:
            office::set_saved_mark(state, p.name, highest);
            log(LineKind::info, p.prefix + op + ": συμπληρώθηκε το όριο των " + std::to_string(s.max_pages) +
                                    " σελίδων και ΜΕΝΟΥΝ ΚΙ ΑΛΛΑ - η επόμενη γύρα συνεχίζει από το mark " +
                                    std::to_string(highest) + ".");
            break;
        case MarkMove::stay_out_of_order:
        case MarkMove::stay_interrupted: {
            const char* reason = capped ? "μένουν σελίδες αλλά τα MARK δεν ήρθαν σε αύξουσα σειρά"
                                        : "το διάβασμα διακόπηκε πριν την ώρα του";
            log(LineKind::warn, p.prefix + op + ": το mark ΔΕΝ προχώρησε (" + reason +
                                    ") - η επόμενη γύρα ξαναδιαβάζει από το " + p.last_mark +
                                    " (όσα υπάρχουν ήδη προσπερνιούνται).");
            break;
        }
    }
}

}  // namespace

SyncOutcome process_client(net::FetchSession& session, const fs::path& app_dir,
                           const office::ClientRecord& client, office::State& state, const SyncSettings& s) {
    const PassClient p = pass_client(app_dir, client, state, s);
    const std::string& op = s.operation;

    event::emit(event::ClientScan{p.name});
    const auto window = first_sync_window(p.last, p.since, today_iso());
    if (window)
        log(p.prefix + op + ": first sync - fetching only invoices issued " + window->first + " to " +
            window->second + " (server-side date filter).");

    const Listing listing = read_pass(session, p, window, s);
    SyncOutcome outcome;
    outcome.stop = listing.stop;
    outcome.http_status = listing.http_status();
    if (listing.docs.empty()) {
        if (listing.fully_read())
            log(p.prefix + op + ": no new records (" + std::to_string(listing.page_count) +
                " page(s) checked).");
        else
            // The page that failed was not read: "no new records" would pass for a read.
            log(LineKind::err,
                p.prefix + op + ": ο πελάτης ΔΕΝ διαβάστηκε σε αυτό το τρέξιμο (" +
                    office::not_read_reason(last_run_of(ClientOutcome{outcome, {}, false}, client, {}, 0)) +
                    ") - ξαναζητείται στο επόμενο.");
        event::emit(event::ClientDone{p.name, event::KIND_DOWNLOAD, 0, 0, 0});
        return outcome;
    }

    std::vector<std::string> marks, dates;
    std::int64_t highest = p.last;
    for (const auto& d : listing.docs) {
        marks.push_back(d.mark);
        dates.push_back(d.issue_date);
        if (auto m = numeric_mark(d.mark); m && *m > highest) highest = *m;
    }
    const bool ascending = marks_ascending(marks);
    const std::string range = issue_date_range(std::move(dates));

    const Filed filed = file_documents(session, p, listing.docs, state, s);
    bool fully_read = listing.fully_read();
    bool capped = listing.capped;
    if (filed.folder_unusable) {
        // Documents after the one that could not be saved were never handled.
        fully_read = false;
        capped = false;
    }
    update_index(p.base, p.name, filed.rows);
    update_structured_index(p.base, p.name, filed.structured);
    report_pass(p, client, filed, listing.page_count, range, s);
    move_mark(p, fully_read, capped, ascending, highest, state, s);
    outcome.more = capped;
    outcome.folder_unusable = filed.folder_unusable;
    outcome.saved = filed.n.saved;
    outcome.failed = filed.n.failed;
    return outcome;
}

}  // namespace kivotos::download

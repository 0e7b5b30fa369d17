#include "download_invoices/client_sync.hpp"

#include <algorithm>
#include <thread>

#include "common/dates.hpp"
#include "common/output.hpp"
#include "common/strings.hpp"
#include "common/utf8.hpp"
#include "download_invoices/index_update.hpp"
#include "download_invoices/sync_rules.hpp"
#include "mydata/mydata_client.hpp"
#include "net/safe_url.hpp"
#include "office/month_folders.hpp"
#include "office/office_credential.hpp"
#include "office/pending_cause.hpp"
#include "office/pending_map.hpp"
#include "pdf/save_pdf.hpp"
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

// What the paging of one pass received.
struct Listing {
    std::vector<std::shared_ptr<pugi::xml_document>> pages;  // keep the elements alive
    std::vector<mydata::ParsedDoc> docs;
    int page_count = 0;
    std::int64_t highest = 0;
    bool fully_read = true;
    bool capped = false;
    ReadStop stop = ReadStop::none;  // why the paging ended early, when it did
    long http_status = 0;
};

struct ClientRequest {
    std::string name;
    std::string prefix;  // "[name] "
    std::string user_id;
    std::string key;
    std::string entity;  // entityVatNumber: the client's ΑΦΜ when served through the office
    std::string last_mark;
    std::optional<std::pair<std::string, std::string>> window;
};

Listing read_listing(net::FetchSession& session, const ClientRequest& c, std::int64_t last,
                     const SyncSettings& s) {
    const std::string& op = s.operation;
    Listing out;
    out.highest = last;
    std::optional<mydata::ContinuationToken> token;
    while (out.page_count < s.max_pages) {
        ++out.page_count;
        if (out.page_count > 1) pause_for(s.pauses, s.pauses.between_pages);
        log(c.prefix + op + ": page " + std::to_string(out.page_count) + ", mark > " + c.last_mark +
            (token ? " (continuation)" : ""));
        emit("scan_page", {{"client", c.name}, {"page", out.page_count}});

        std::optional<std::string> pk, rk, from, to;
        if (token) pk = token->next_partition_key, rk = token->next_row_key;
        if (c.window) from = c.window->first, to = c.window->second;
        net::FetchResult res = mydata::fetch_page(session, s.base_url, op, c.user_id, c.key, c.last_mark, pk,
                                                  rk, from, to, c.entity);

        auto stop = [&](const std::string& line, ReadStop why, long status = 0) {
            log(line);
            out.fully_read = false;
            out.stop = why;
            out.http_status = status;
        };
        if (!res.ok()) {
            stop(c.prefix + "NETWORK ERROR on " + op + ": " + net::safe_err(res.error.text),
                 ReadStop::network);
            break;
        }
        const net::Response& r = *res.response;
        if (r.status == 429) {
            std::string line =
                c.prefix + "RATE LIMITED on " + op + " (429). " + utf8_first_chars(r.body, 200) + " ";
            if (auto after = r.header("Retry-After"); after && !after->empty())
                line += "Ο πάροχος ζητά αναμονή " + *after + "s. ";
            stop(line + "Stopping for this run - state is saved, next run continues from here.",
                 ReadStop::rate_limited, r.status);
            break;
        }
        if (r.status == 401 || r.status == 403) {
            stop(c.prefix + "AUTH ERROR (" + std::to_string(r.status) + ") on " + op +
                     (c.entity.empty() ? std::string(" - check aade_user_id/subscription_key.")
                                       : " - " + office::office_refusal(c.entity)),
                 ReadStop::refused, r.status);
            break;
        }
        if (r.status != 200) {
            stop(c.prefix + "HTTP ERROR " + std::to_string(r.status) + " on " + op + ": " +
                     utf8_first_chars(r.body, 300) +
                     (c.entity.empty() ? std::string() : " - " + office::office_error_hint(c.entity)),
                 ReadStop::http_error, r.status);
            break;
        }
        if (r.body.find('<') == std::string::npos) {
            stop(c.prefix + op + ": κενή/ακατάληπτη απάντηση - σταμάτησε εδώ.", ReadStop::garbled);
            break;
        }
        mydata::ParsedPage page = mydata::parse_page(r.body);
        if (page.docs.empty()) break;
        out.pages.push_back(page.doc);
        for (auto& d : page.docs) {
            if (auto m = numeric_mark(d.mark); m && *m > out.highest) out.highest = *m;
            out.docs.push_back(std::move(d));
        }
        if (!page.token) break;
        token = page.token;
        if (out.page_count >= s.max_pages) out.capped = true;
    }
    return out;
}

}  // namespace

namespace {

// The client's side of one pass: who it is, where its PDFs go, what it last read.
struct PassClient {
    ClientRequest request;
    std::string since;  // the client's start date
    fs::path base;      // client_base_dir
    std::string afm;
    net::Credentials credentials;
    std::int64_t last = 0;  // the saved MARK the pass asks above
};

PassClient pass_client(const fs::path& app_dir, const office::ClientRecord& client,
                       const office::State& state, const SyncSettings& s) {
    PassClient p;
    ClientRequest& c = p.request;
    c.name = client_name(client);
    c.prefix = "[" + c.name + "] ";
    c.user_id = trim(client.aade_user_id);
    c.key = trim(client.subscription_key);
    c.entity = entity_vat_number(client);
    p.since = client_since_date(client, s.default_since);
    p.base = client_base_dir(client, app_dir);
    p.afm = trim(client.afm);
    p.credentials = credentials(client);
    p.last = office::saved_mark(state, c.name);
    c.last_mark = std::to_string(p.last);
    return p;
}

// What handling the documents of a pass gave.
struct Filed {
    PassCounters n;
    std::vector<index::IndexRow> rows;  // for the index: every document but the ignored ones
    bool folder_unusable = false;       // the pass stopped at a folder that cannot be written
};

// Decides each document of the listing in turn (ignore, index, skip as saved, defer,
// or fetch its PDF into its month folder), keeps the pending map up to date and puts it
// into the state, with a checkpoint every CHECKPOINT_EVERY attempts.
Filed file_documents(net::FetchSession& session, const PassClient& p,
                     const std::vector<mydata::ParsedDoc>& docs, office::State& state,
                     const SyncSettings& s) {
    const ClientRequest& c = p.request;
    const std::set<std::string> existing = office::existing_marks(p.base, c.name);
    office::PendingMap pending(state, c.name);
    Filed f;
    PassCounters& n = f.n;
    n.scanned = static_cast<int>(docs.size());

    log(c.prefix + "Βρέθηκαν " + std::to_string(n.scanned) + " παραστατικά - ξεκινά η επεξεργασία...");
    emit("client_start", {{"client", c.name}, {"total", n.scanned}, {"kind", "download"}});

    f.rows.reserve(docs.size());
    for (std::size_t i = 0; i < docs.size(); ++i) {
        const mydata::ParsedDoc& d = docs[i];
        const int position = static_cast<int>(i) + 1;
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
                pending.set(d.mark, link, d.issue_date, std::string(office::PENDING_CAUSE_DEFERRED));
                continue;
            default:
                break;
        }
        log("    (" + std::to_string(position) + "/" + std::to_string(n.scanned) + ") MARK " + d.mark + " (" +
            d.issue_date + ")...");
        ++n.attempted;
        pdf::SaveOutcome attempt;
        try {
            attempt = pdf::save_pdf_outcome(session, link, d.mark,
                                            office::doc_folder_for(p.base, c.name, d.issue_date),
                                            p.credentials, p.afm);
        } catch (const fs::filesystem_error& e) {
            // The client's folder is unusable: its pass ends here, keeping this
            // document pending and the saved MARK where it was, so nothing is lost.
            log_unusable_folder(c.name, e);
            ++n.failed;
            pending.set(d.mark, link, d.issue_date);
            f.folder_unusable = true;
            break;
        }
        if (attempt.saved) {
            ++n.saved;
            pending.remove(d.mark);
        } else {
            ++n.failed;
            pending.set(d.mark, link, d.issue_date, pending_cause_of(attempt));
        }
        emit("progress", {{"client", c.name},
                          {"done", position},
                          {"total", n.scanned},
                          {"saved", n.saved},
                          {"failed", n.failed},
                          {"mark", d.mark}});
        if (n.attempted % office::CHECKPOINT_EVERY == 0) {
            pending.put_into(state);
            office::checkpoint(state, c.name);
        }
    }
    pending.put_into(state);
    return f;
}

// client_done and the pass's summary line.
void report_pass(const PassClient& p, const office::ClientRecord& client, const Filed& f, int pages,
                 const std::string& date_range, const SyncSettings& s) {
    const ClientRequest& c = p.request;
    const PassCounters& n = f.n;
    emit("client_done", {{"client", c.name},
                         {"kind", "download"},
                         {"scanned", n.scanned},
                         {"saved", n.saved},
                         {"failed", n.failed},
                         {"deferred", n.deferred},
                         {"no_link", n.no_link},
                         {"duplicates", n.duplicates}});

    const std::string folder = platform::from_path(p.base / platform::to_path(client.client_folder_name));
    log(c.prefix + s.operation + ": scanned " + std::to_string(n.scanned) + " document(s) across " +
        std::to_string(pages) + " page(s), issue dates " + date_range + ". Saved " + std::to_string(n.saved) +
        " PDF(s), " + std::to_string(n.failed) + " failed (will retry next run), " +
        std::to_string(n.deferred) + " deferred (issued after " + s.until_date +
        ", will download on a later run), " + std::to_string(n.no_link) + " without any link, " +
        std::to_string(n.duplicates) + " already saved, ignored " + std::to_string(n.ignored) +
        " (issued before " + p.since + ") in " + folder + " (one folder per issue date)");
}

// Moves the saved MARK only as far as no document below it can have been missed.
void move_mark(const PassClient& p, const Listing& listing, bool ascending, office::State& state,
               const SyncSettings& s) {
    const ClientRequest& c = p.request;
    const std::string& op = s.operation;
    switch (decide_mark_move(listing.fully_read, listing.capped, ascending, listing.highest, p.last)) {
        case MarkMove::to_highest:
            office::set_saved_mark(state, c.name, listing.highest);
            break;
        case MarkMove::to_highest_capped:
            office::set_saved_mark(state, c.name, listing.highest);
            log(c.prefix + op + ": συμπληρώθηκε το όριο των " + std::to_string(s.max_pages) +
                " σελίδων και ΜΕΝΟΥΝ ΚΙ ΑΛΛΑ - η επόμενη γύρα συνεχίζει από το mark " +
                std::to_string(listing.highest) + ".");
            break;
        case MarkMove::stay_out_of_order:
        case MarkMove::stay_interrupted: {
            const char* reason = listing.capped ? "μένουν σελίδες αλλά τα MARK δεν ήρθαν σε αύξουσα σειρά"
                                                : "το διάβασμα διακόπηκε πριν την ώρα του";
            log(c.prefix + op + ": το mark ΔΕΝ προχώρησε (" + reason +
                ") - η επόμενη γύρα ξαναδιαβάζει από το " + c.last_mark +
                " (όσα υπάρχουν ήδη προσπερνιούνται).");
            break;
        }
    }
}

}  // namespace

SyncOutcome process_client(net::FetchSession& session, const fs::path& app_dir,
                           const office::ClientRecord& client, office::State& state, const SyncSettings& s) {
    PassClient p = pass_client(app_dir, client, state, s);
    ClientRequest& c = p.request;
    const std::string& op = s.operation;

    emit("client_scan", {{"client", c.name}});
    c.window = first_sync_window(p.last, p.since, today_iso());
    if (c.window)
        log(c.prefix + op + ": first sync - fetching only invoices issued " + c.window->first + " to " +
            c.window->second + " (server-side date filter).");

    Listing listing = read_listing(session, c, p.last, s);
    SyncOutcome outcome;
    outcome.stop = listing.stop;
    outcome.http_status = listing.http_status;
    if (listing.docs.empty()) {
        if (listing.fully_read)
            log(c.prefix + op + ": no new records (" + std::to_string(listing.page_count) +
                " page(s) checked).");
        else
            // The page that failed was not read: "no new records" would pass for a read.
            log(c.prefix + op + ": ο πελάτης ΔΕΝ διαβάστηκε σε αυτό το τρέξιμο (" +
                not_read_reason(last_run_of(ClientOutcome{outcome, {}, false}, client, {}, 0)) +
                ") - ξαναζητείται στο επόμενο.");
        emit("client_done",
             {{"client", c.name}, {"kind", "download"}, {"scanned", 0}, {"saved", 0}, {"failed", 0}});
        return outcome;
    }

    std::vector<std::string> marks, dates;
    for (const auto& d : listing.docs) {
        marks.push_back(d.mark);
        dates.push_back(d.issue_date);
    }
    const bool ascending = marks_ascending(marks);
    const std::string range = issue_date_range(std::move(dates));

    const Filed filed = file_documents(session, p, listing.docs, state, s);
    if (filed.folder_unusable) {
        // Documents after the one that could not be saved were never handled.
        listing.fully_read = false;
        listing.capped = false;
    }
    update_index(p.base, c.name, filed.rows);
    report_pass(p, client, filed, listing.page_count, range, s);
    move_mark(p, listing, ascending, state, s);
    outcome.more = listing.capped;
    outcome.folder_unusable = filed.folder_unusable;
    outcome.saved = filed.n.saved;
    outcome.failed = filed.n.failed;
    return outcome;
}

void log_unusable_folder(const std::string& client_name, const fs::filesystem_error& error) {
    const fs::path& folder = error.path1();
    log("[" + client_name + "] Προειδοποίηση: ο φάκελος " + platform::from_path(folder) + " δεν γράφεται (" +
        platform::system_error_text(error.code()) +
        ") - ο πελάτης σταματά εδώ σε αυτό το τρέξιμο· ό,τι δεν αποθηκεύτηκε μένει εκκρεμές ή ξαναδιαβάζεται "
        "στο επόμενο. Skipped.");
}

}  // namespace kivotos::download

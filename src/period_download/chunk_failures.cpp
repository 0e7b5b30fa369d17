#include "period_download/chunk_failures.hpp"

#include <map>
#include <set>

#include "common/error_text.hpp"
#include "common/file_names.hpp"
#include "common/output.hpp"
#include "download_invoices/pending_lists.hpp"
#include "download_invoices/pending_workbook.hpp"
#include "download_invoices/workbook_file.hpp"
#include "office/month_folders.hpp"
#include "office/pending_cause.hpp"
#include "office/pending_map.hpp"
#include "office/state_store.hpp"
#include "office/xml_pending.hpp"
#include "period_download/period_fetch.hpp"
#include "platform/platform.hpp"

namespace kivotos::period {
namespace fs = std::filesystem;
namespace {

fs::path state_path(const fs::path& app_dir) {
    return app_dir / platform::to_path(office::STATE_FILE_NAME);
}

// Adds the failures not yet pending; the number added. The pending map exists after a
// period run with failures, even when all were there.
std::size_t add_missing(office::State& state, const std::string& client_name,
                        const std::vector<Failure>& failures) {
    office::PendingMap pending(state, client_name);
    std::size_t added = 0;
    for (const auto& f : failures) {
        if (pending.contains(f.mark)) continue;
        pending.set(f.mark, {f.url, f.date, f.cause, f.structured});
        ++added;
    }
    pending.put_into(state);
    return added;
}

// Reads state.json afresh, adds the failures and saves it.
Result<void> add_to_state_file(const fs::path& app_dir, const std::string& client_name,
                               const std::vector<Failure>& failures, office::State& state,
                               std::size_t& added) {
    auto loaded = office::load_state(state_path(app_dir));
    if (!loaded) return Result<void>::failure(loaded.error());
    state = std::move(*loaded);
    added = add_missing(state, client_name, failures);
    return office::save_state(state_path(app_dir), state);
}

}  // namespace

void flush_failures(const fs::path& app_dir, const std::string& client_name,
                    const std::vector<Failure>& failures) {
    if (failures.empty()) return;
    office::State state;
    std::size_t added = 0;
    Result<void> saved;
    try {
        saved = add_to_state_file(app_dir, client_name, failures, state, added);
    } catch (const std::exception& e) {
        saved = Result<void>::failure(exception_text(e));
    }
    if (!saved)
        log(LineKind::warn, "Προειδοποίηση: δεν γράφτηκαν ενδιάμεσα τα εκκρεμή (" + saved.error() + ").");
}

void record_structured_later(const fs::path& app_dir, const std::string& client_name,
                             const std::vector<Failure>& later) {
    if (later.empty()) return;
    std::string error;
    try {
        auto loaded = office::load_state(state_path(app_dir));
        if (loaded) {
            office::XmlPendingMap map(*loaded, client_name);
            for (const auto& f : later) map.set(f.mark, f.url, f.date);
            map.put_into(*loaded);
            if (auto saved = office::save_state(state_path(app_dir), *loaded); !saved) error = saved.error();
        } else {
            error = loaded.error();
        }
    } catch (const std::exception& e) {
        error = exception_text(e);
    }
    if (!error.empty())
        log(LineKind::warn, "Προειδοποίηση: δεν κρατήθηκαν για το επόμενο τρέξιμο " +
                                std::to_string(later.size()) + " δομημένα παραστατικά που δεν ήρθαν (" +
                                error + ").");
}

bool write_chunk_pending_workbooks(const fs::path& output_base, const std::string& client_name,
                                   const std::vector<Failure>& failures) {
    std::map<std::string, std::vector<download::PendingRow>> by_month;
    std::map<std::string, std::string> month_date;  // a date of the month, for its folder
    for (const auto& f : failures) {
        std::string month = office::month_of(f.date);
        by_month[month].push_back(
            {f.mark, f.date, f.url, std::string(PERIOD_PENDING_STATUS), office::pending_cause_text(f.cause)});
        month_date.emplace(month, f.date.size() >= 7 ? f.date : month);
    }
    bool all_listed = true;
    for (auto& [month, rows] : by_month) {
        fs::path folder = office::doc_folder_for(output_base, client_name, month_date[month]);
        download::sort_pending_rows(rows);
        fs::path path = folder / platform::to_path(download::PENDING_LIST_FILENAME);
        const auto saved = download::write_pending_workbook(path, rows);
        if (saved.ok()) continue;
        if (saved.no_writer && download::write_pending_text_list(
                                   folder / platform::to_path(download::PENDING_LIST_FILENAME_OLD), rows))
            continue;
        log(LineKind::warn,
            saved.held ? "Το " + platform::from_path(path) + " είναι ανοιχτό στο Excel - δεν ενημερώθηκε."
                       : download::workbook_warning(path, saved));
        download::emit_workbook_failed(client_name, path, saved);
        all_listed = false;
    }
    return all_listed;
}

void record_failures_centrally(const fs::path& app_dir, const fs::path& base_dir,
                               const office::ClientRecord& client, const std::vector<Failure>& failures) {
    const std::string name = office::client_name(client);
    try {
        office::State state;
        std::size_t added = 0;
        if (auto saved = add_to_state_file(app_dir, name, failures, state, added); !saved) {
            log(LineKind::err, "Δεν ενημερώθηκε η κεντρική λίστα εκκρεμών: " + saved.error());
            return;
        }
        download::write_pending_lists(base_dir, client, state, "");
        if (added > 0)
            log(std::to_string(added) +
                " παραστατικό(ά) καταχωρήθηκαν στα εκκρεμή της αρχικής σελίδας (θα ξαναδοκιμαστούν "
                "αυτόματα).");
    } catch (const std::exception& e) {
        log(LineKind::err, std::string("Δεν ενημερώθηκε η κεντρική λίστα εκκρεμών: ") + exception_text(e));
    }
}

}  // namespace kivotos::period

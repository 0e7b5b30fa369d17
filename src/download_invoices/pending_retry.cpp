#include "download_invoices/pending_retry.hpp"
#include "common/output.hpp"
#include "common/strings.hpp"
#include "download_invoices/client_sync.hpp"
#include "mydata/document_link.hpp"
#include "office/month_folders.hpp"
#include "office/pending_cause.hpp"
#include "pdf/save_pdf.hpp"

namespace kivotos::download {

namespace fs = std::filesystem;

namespace {

using RawEntries = std::vector<std::pair<std::string, office::State>>;  // MARK -> entry as stored

RawEntries raw_entries(const office::State& map) {
    RawEntries out;
    for (auto it = map.begin(); it != map.end(); ++it) out.emplace_back(it.key(), it.value());
    return out;
}

office::State to_map(const RawEntries& entries) {
    office::State map = office::State::object();
    for (const auto& [mark, value] : entries) map[mark] = value;
    return map;
}

}  // namespace

RetryOutcome retry_pending(net::FetchSession& session, const fs::path& app_dir,
                           const office::ClientRecord& client, office::State& state,
                           const std::string& until_date, const std::set<std::string>& selection) {
    const std::string name = client_name(client);
    const std::string prefix = "[" + name + "] ";
    const std::string key = office::state_key(name, office::SUFFIX_PENDING);
    RetryOutcome outcome;
    auto found = state.find(key);
    if (found == state.end() || !found->is_object() || found->empty()) return outcome;

    const net::Credentials creds = credentials(client);
    const std::string afm = trim(client.afm);
    const fs::path base = client_base_dir(client, app_dir);

    const std::set<std::string> existing = office::existing_marks(base, name);
    RawEntries entries;
    std::size_t removed = 0;
    for (auto& e : raw_entries(*found)) {
        if (office::mark_saved(existing, e.first))
            ++removed;
        else
            entries.push_back(std::move(e));
    }
    if (removed > 0)
        log(prefix + "Removed " + std::to_string(removed) + " pending entry(ies) whose PDF already exists.");
    state[key] = to_map(entries);
    if (entries.empty()) return outcome;

    RawEntries untouched, targets;
    for (auto& e : entries) {
        if (selection.empty() || selection.count(e.first))
            targets.push_back(std::move(e));
        else
            untouched.push_back(std::move(e));
    }
    if (targets.empty()) {
        log(prefix + "Κανένα από τα επιλεγμένα δεν είναι στα εκκρεμή - παραλείπεται.");
        return outcome;
    }

    const int total = static_cast<int>(targets.size());
    log(prefix + "Retrying " + std::to_string(total) + " previously failed/deferred PDF(s)" +
        (selection.empty() ? std::string() : " (επιλεγμένα από " + std::to_string(entries.size()) + ")") +
        "...");
    emit("client_start", {{"client", name}, {"total", total}, {"kind", "pending"}});

    RawEntries kept;
    int& saved = outcome.saved;
    auto keep = [&kept](const std::string& mark, const std::string& url, const std::string& date,
                        std::string cause) {
        kept.emplace_back(mark, pending_entry_to_json(office::PendingEntry{url, date, std::move(cause)}));
    };
    for (int i = 0; i < total; ++i) {
        const int position = i + 1;
        const std::string& mark = targets[i].first;
        office::PendingEntry entry = office::pending_entry_from_json(targets[i].second);
        const std::string link = mydata::clean_pdf_url(entry.url);
        const std::string& date = entry.date;
        if (!until_date.empty() && !date.empty() && date > until_date) {
            keep(mark, link, date, std::string(office::PENDING_CAUSE_DEFERRED));
            continue;
        }
        const std::string pos = "    (" + std::to_string(position) + "/" + std::to_string(total) + ") ";
        log(pos + "MARK " + mark + " (" + date + ")...");
        pdf::SaveOutcome attempt;
        try {
            const fs::path folder = office::doc_folder_for(base, name, date);
            if (!link.empty()) attempt = pdf::save_pdf_outcome(session, link, mark, folder, creds, afm);
        } catch (const fs::filesystem_error& e) {
            // The client's folder is unusable: this and every later target stay pending.
            log_unusable_folder(name, e);
            for (int rest = i; rest < total; ++rest) kept.push_back(std::move(targets[rest]));
            outcome.folder_unusable = true;
            break;
        }
        if (attempt.saved) {
            ++saved;
            log(pos + "Mark " + mark + ": κατέβηκε OK (σύνολο επιτυχιών: " + std::to_string(saved) + ")");
        } else if (link.empty()) {
            keep(mark, link, date, std::string(office::PENDING_CAUSE_NO_LINK));
        } else {
            ++outcome.failed;
            keep(mark, link, date, pending_cause_of(attempt));
        }
        emit("progress", {{"client", name},
                          {"done", position},
                          {"total", total},
                          {"saved", saved},
                          {"failed", static_cast<int>(kept.size())},
                          {"mark", mark}});
        if (position % office::CHECKPOINT_EVERY == 0) {
            // Nothing is lost if the run dies here: the targets not yet reached are
            // still in the map as they were.
            RawEntries snapshot = untouched;
            snapshot.insert(snapshot.end(), kept.begin(), kept.end());
            snapshot.insert(snapshot.end(), targets.begin() + position, targets.end());
            state[key] = to_map(snapshot);
            office::checkpoint(state, name);
        }
    }

    RawEntries final_map = untouched;
    final_map.insert(final_map.end(), kept.begin(), kept.end());
    state[key] = to_map(final_map);
    emit("client_done", {{"client", name},
                         {"kind", "pending"},
                         {"scanned", total},
                         {"saved", saved},
                         {"failed", static_cast<int>(kept.size())}});
    return outcome;
}

}  // namespace kivotos::download

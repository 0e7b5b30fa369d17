#include "app/data_service.hpp"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

#include "app/app_constants.hpp"
#include "common/strings.hpp"
#include "net/host_settings.hpp"
#include "net/url_parts.hpp"
#include "office/key_protection.hpp"
#include "office/pending_cause.hpp"
#include "platform/platform.hpp"

namespace kivotos::app {
namespace fs = std::filesystem;

namespace {
// At most this many threads count client folders at once.
constexpr unsigned COUNT_THREADS = 4;

// The office credential with its key made plain where this computer can.
std::optional<OfficeCredential> plain_office(std::optional<OfficeCredential> office) {
    if (office)
        if (auto plain = office::subscription_key_of(office->subscription_key))
            office->subscription_key = *plain;
    return office;
}

bool same_office(const std::optional<OfficeCredential>& a, const std::optional<OfficeCredential>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->aade_user_id == b->aade_user_id && a->subscription_key == b->subscription_key &&
                  a->afm == b->afm);
}

const std::string OFFICE_CHANGED =
    "Τα στοιχεία του γραφείου άλλαξαν από άλλον υπολογιστή όσο ήταν ανοιχτή η φόρμα — δεν αποθηκεύτηκε "
    "τίποτα. Κλείσε τη φόρμα και άνοιξέ τη ξανά.";
}  // namespace

bool same_record(const ClientRecord& a, const ClientRecord& b) {
    return trim(a.client_folder_name) == trim(b.client_folder_name) && trim(a.afm) == trim(b.afm) &&
           trim(a.aade_user_id) == trim(b.aade_user_id) &&
           trim(a.subscription_key) == trim(b.subscription_key) && trim(a.start_date) == trim(b.start_date) &&
           trim(a.output_folder) == trim(b.output_folder);
}

std::string update_failure_text(const FileUpdate& update, std::string_view file_name,
                                std::string_view nothing) {
    using Outcome = FileUpdate::Outcome;
    const std::string file(file_name);
    const std::string none(nothing);
    switch (update.outcome) {
        case Outcome::saved:
            return {};
        case Outcome::refused:
            return update.text;
        case Outcome::unreadable:
            // Writing back a file that could not be read would lose what it holds.
            return "Δεν διαβάστηκε το " + file + " (" + update.text + ") — " + none + ".";
        case Outcome::unwritable:
            return "Δεν αποθηκεύτηκε το " + file + ": " + update.text;
        case Outcome::busy:
            break;
    }
    return "Το " + file + " το αλλάζει αυτή τη στιγμή άλλος υπολογιστής — " + none +
           ". Δοκίμασε ξανά σε λίγο.";
}

std::string provider_of(std::string_view link) {
    const auto parts = net::split_url(link);
    const std::string netloc = parts.authority.value_or("");
    if (netloc.empty()) return "—";
    const std::string suffix = net::host_settings().epsilon_host_suffix;
    if (!suffix.empty() && netloc.size() >= suffix.size() &&
        netloc.compare(netloc.size() - suffix.size(), suffix.size(), suffix) == 0)
        return "Epsilon Digital";
    if (contains(netloc, "megasoft")) return "Megasoft";
    if (contains(netloc, "impact")) return "Impact";
    return netloc;
}

DataService::DataService(fs::path base_dir) : base_dir_(std::move(base_dir)) {}

fs::path DataService::clients_file() const {
    return base_dir_ / platform::to_path(CLIENTS_FILE);
}
fs::path DataService::state_file() const {
    return base_dir_ / platform::to_path(office::STATE_FILE_NAME);
}

Result<std::vector<ClientRecord>> DataService::clients_raw_checked() const {
    auto read = office::read_registry(clients_file());
    if (!read) return Result<std::vector<ClientRecord>>::failure(read.error());
    std::vector<ClientRecord> records;
    for (auto& record : *read) {
        if (trim(record.client_folder_name).empty()) continue;
        // A key that cannot be unprotected here stays as stored, so saving writes it back
        // unchanged instead of losing it.
        if (auto plain = office::subscription_key_of(record.subscription_key))
            record.subscription_key = *plain;
        records.push_back(std::move(record));
    }
    return records;
}

FileUpdate DataService::update_clients(const office::RegistryChange& change) const {
    return office::update_registry(clients_file(), change);
}

std::vector<ClientRecord> DataService::clients_raw() const {
    auto records = clients_raw_checked();
    if (!records) return {};
    return std::move(*records);
}

bool is_via_office(const ClientRecord& record, bool office_access) {
    return office_access && office::wants_office(record);
}

bool is_listed(const ClientRecord& record, bool office_access) {
    return office::has_api_credentials(record) || is_via_office(record, office_access);
}

std::vector<ClientRecord> DataService::clients() const {
    const bool access = office_access();
    std::vector<ClientRecord> out;
    for (auto& record : clients_raw())
        if (is_listed(record, access)) out.push_back(std::move(record));
    return out;
}

fs::path DataService::office_file() const {
    return office::office_file_beside(clients_file());
}

Result<std::optional<OfficeCredential>> DataService::office_stored() const {
    return office::read_office_file(office_file());
}

Result<std::optional<OfficeCredential>> DataService::office() const {
    auto read = office_stored();
    if (read) *read = plain_office(std::move(*read));
    return read;
}

bool DataService::office_access() const {
    auto read = office_stored();
    return read && read->has_value();
}

FileUpdate DataService::change_office(const std::optional<OfficeCredential>& wanted,
                                      const std::optional<OfficeCredential>& seen) const {
    using Outcome = FileUpdate::Outcome;
    return office::under_edit_lock(office_file(), [&]() -> FileUpdate {
        auto now = office_stored();
        if (!now && now.code()) return {Outcome::unreadable, now.error()};
        // A file that is no credential (not valid JSON) counts as none: writing it anew mends it.
        const auto current = now ? plain_office(std::move(*now)) : std::nullopt;
        if (!same_office(current, seen)) return {Outcome::refused, OFFICE_CHANGED};
        if (!wanted) {
            std::error_code ec;
            fs::remove(office_file(), ec);
            if (ec) return {Outcome::unwritable, platform::system_error_text(ec)};
            return {};
        }
        OfficeCredential stored{trim(wanted->aade_user_id), trim(wanted->subscription_key),
                                trim(wanted->afm)};
        auto key = office::KeyProtector(clients_file()).stored(stored.subscription_key);
        if (!key) return {Outcome::unwritable, key.error()};
        stored.subscription_key = std::move(*key);
        if (auto saved = office::save_office_file(office_file(), stored); !saved)
            return {Outcome::unwritable, saved.error()};
        return {};
    });
}

std::vector<std::string> DataService::client_names() const {
    std::vector<std::string> names;
    for (const auto& record : clients()) names.push_back(record.client_folder_name);
    return names;
}

FileUpdate DataService::save_clients(const std::vector<ClientRecord>& records) const {
    return update_clients([&](std::vector<ClientRecord>& now) -> std::optional<std::string> {
        now = records;
        return std::nullopt;
    });
}

std::optional<ClientRecord> DataService::client_row(const std::string& name) const {
    for (auto& record : clients_raw())
        if (record.client_folder_name == name) return record;
    return std::nullopt;
}

office::UnreadableKeys DataService::unreadable_keys(const std::vector<ClientRecord>& records) const {
    office::UnreadableKeys unreadable;
    std::optional<std::optional<office::OfficeKeyFile>> office_key;  // read once, when needed
    for (const auto& r : records) {
        // A key read here is plain by now; one still protected is one this computer cannot read.
        if (!office::is_protected_key(r.subscription_key)) continue;
        if (!office_key) {
            auto read = office::read_office_key_file(office::office_key_file_beside(clients_file()));
            office_key = read ? std::move(*read) : std::nullopt;
        }
        unreadable.add(office::key_problem(r.subscription_key, *office_key), r.client_folder_name);
    }
    return unreadable;
}

fs::path DataService::client_dir_for(const std::string& name,
                                     const std::optional<ClientRecord>& record) const {
    // Where the workers write: the one rule of the registry.
    if (record) return office::client_folder(*record, base_dir_);
    return office::client_dir_of(base_dir_, name);
}

fs::path DataService::client_dir(const std::string& name) const {
    return client_dir_for(name, client_row(name));
}

Result<State> DataService::state_checked() const {
    return office::load_state(state_file());
}

State DataService::state() const {
    auto loaded = state_checked();
    if (!loaded || !loaded->is_object()) return State::object();
    return std::move(*loaded);
}

std::vector<PendingRow> DataService::pending(const std::string& name, const State& state) const {
    std::vector<PendingRow> rows;
    for (auto& item : office::read_pending(state, name))
        rows.push_back({item.mark, item.entry.date.empty() ? "?" : item.entry.date, item.entry.url,
                        office::pending_cause_text(item.entry.cause)});
    std::sort(rows.begin(), rows.end(), [](const PendingRow& a, const PendingRow& b) {
        return std::tie(a.date, a.mark) < std::tie(b.date, b.mark);
    });
    return rows;
}

std::vector<PendingRow> DataService::pending(const std::string& name) const {
    return pending(name, state());
}

bool DataService::is_synced(const std::string& name, const State& state) const {
    return office::saved_mark(state, name) != 0;
}

bool DataService::is_synced(const std::string& name) const {
    return is_synced(name, state());
}

CountTriple DataService::stats(const std::string& name) const {
    std::lock_guard guard(cache_->lock);
    auto found = cache_->counts.find(name);
    if (found == cache_->counts.end()) return {};
    return *found->second;
}

void DataService::rescan(const std::vector<std::string>& names, std::function<void()> done,
                         std::chrono::system_clock::time_point now) {
    // Folders are resolved here (one registry read); only the walking is in the background.
    std::vector<std::pair<std::string, fs::path>> targets;
    const auto records = clients_raw();
    for (const auto& name : names) {
        std::optional<ClientRecord> record;
        for (const auto& r : records)
            if (r.client_folder_name == name) {
                record = r;
                break;
            }
        targets.emplace_back(name, client_dir_for(name, record));
    }
    // Client folders are counted side by side: reading a file's time is a system call
    // each, and with many thousands of files one core alone is the limit.
    auto shared_targets = std::make_shared<const decltype(targets)>(std::move(targets));
    std::thread([cache = cache_, targets = std::move(shared_targets), done = std::move(done), now] {
        const auto cutoff = local_midnight(now);
        const auto started = fs::file_time_type::clock::from_sys(now);
        std::atomic<std::size_t> next{0};
        auto count_some = [&] {
            static const ClientSeen nothing_seen;
            for (std::size_t i; (i = next++) < targets->size();) {
                const auto& [name, dir] = (*targets)[i];
                std::shared_ptr<const ClientSeen> before;
                {
                    std::lock_guard guard(cache->lock);
                    if (auto found = cache->seen.find(dir); found != cache->seen.end())
                        before = found->second;
                }
                auto seen = std::make_shared<const ClientSeen>(
                    recount_client_folder(dir, before ? *before : nothing_seen, started));
                auto triple = std::make_shared<const CountTriple>(triple_of(*seen, cutoff));
                std::lock_guard guard(cache->lock);
                cache->counts[name] = std::move(triple);
                cache->seen[dir] = std::move(seen);
            }
        };
        const unsigned helpers =
            std::min(std::max(std::thread::hardware_concurrency(), 1u), COUNT_THREADS) - 1;
        std::vector<std::thread> others;
        for (unsigned i = 0; i < helpers && i + 1 < targets->size(); ++i) others.emplace_back(count_some);
        count_some();
        for (auto& t : others) t.join();
        if (done) done();
    }).detach();
}

}  // namespace kivotos::app

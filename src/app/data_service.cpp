#include "app/data_service.hpp"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

#include "app/app_constants.hpp"
#include "common/strings.hpp"
#include "net/host_settings.hpp"
#include "office/pending_cause.hpp"
#include "net/url_parts.hpp"
#include "platform/platform.hpp"

namespace kivotos::app {
namespace fs = std::filesystem;

namespace {
// At most this many threads count client folders at once.
constexpr unsigned COUNT_THREADS = 4;

// Turns a plain key into its stored, protected form in place (an empty or already
// protected one stays). False when it cannot be protected: it is then never written,
// rather than written in clear.
bool protect_key(std::string& key) {
    if (key.empty() || platform::is_protected_text(key)) return true;
    auto protected_key = platform::protect_text(key);
    if (!protected_key) return false;
    key = std::move(*protected_key);
    return true;
}
}  // namespace

std::string provider_of(std::string_view link) {
    const auto parts = pdf::split_url(link);
    const std::string netloc = parts.authority.value_or("");
    if (netloc.empty()) return "—";
    const std::string suffix = pdf::host_settings().epsilon_host_suffix;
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
    return base_dir_ / platform::to_path(download::STATE_FILE_NAME);
}

Result<std::vector<ClientRecord>> DataService::clients_raw_checked() const {
    auto read = download::read_registry(clients_file());
    if (!read) return Result<std::vector<ClientRecord>>::failure(read.error());
    std::vector<ClientRecord> records;
    for (auto& record : *read) {
        if (trim(record.client_folder_name).empty()) continue;
        // A key that cannot be unprotected here stays as stored, so saving writes it back
        // unchanged instead of losing it.
        if (auto plain = download::subscription_key_of(record.subscription_key))
            record.subscription_key = *plain;
        records.push_back(std::move(record));
    }
    return records;
}

std::vector<ClientRecord> DataService::clients_raw() const {
    auto records = clients_raw_checked();
    if (!records) return {};
    return std::move(*records);
}

bool is_via_office(const ClientRecord& record, bool office_access) {
    return office_access && download::wants_office(record);
}

bool is_listed(const ClientRecord& record, bool office_access) {
    return download::has_api_credentials(record) || is_via_office(record, office_access);
}

std::vector<ClientRecord> DataService::clients() const {
    const bool access = office_access();
    std::vector<ClientRecord> out;
    for (auto& record : clients_raw())
        if (is_listed(record, access)) out.push_back(std::move(record));
    return out;
}

fs::path DataService::office_file() const {
    return download::office_file_beside(clients_file());
}

Result<std::optional<OfficeCredential>> DataService::office_stored() const {
    return download::read_office_file(office_file());
}

Result<std::optional<OfficeCredential>> DataService::office() const {
    auto read = office_stored();
    if (read && *read)
        if (auto plain = download::subscription_key_of((*read)->subscription_key))
            (*read)->subscription_key = *plain;
    return read;
}

bool DataService::office_access() const {
    auto read = office_stored();
    return read && read->has_value();
}

Result<void> DataService::save_office(const OfficeCredential& credential) const {
    OfficeCredential stored{trim(credential.aade_user_id), trim(credential.subscription_key), trim(credential.afm)};
    if (!protect_key(stored.subscription_key))
        return Result<void>::failure("το κλειδί δεν προστατεύτηκε για αποθήκευση");
    return download::save_office_file(office_file(), stored);
}

Result<void> DataService::remove_office() const {
    std::error_code ec;
    fs::remove(office_file(), ec);
    if (ec) return Result<void>::failure(platform::system_error_text(ec), ec);
    return {};
}

std::vector<std::string> DataService::client_names() const {
    std::vector<std::string> names;
    for (const auto& record : clients()) names.push_back(record.client_folder_name);
    return names;
}

Result<void> DataService::save_clients(const std::vector<ClientRecord>& records) const {
    std::vector<ClientRecord> stored;
    stored.reserve(records.size());
    for (const auto& given : records) {
        ClientRecord record{trim(given.client_folder_name), trim(given.afm),
                            trim(given.aade_user_id),       trim(given.subscription_key),
                            trim(given.start_date),         trim(given.output_folder)};
        if (!protect_key(record.subscription_key))
            return Result<void>::failure("το κλειδί δεν προστατεύτηκε για αποθήκευση");
        stored.push_back(std::move(record));
    }
    return download::save_registry(clients_file(), stored);
}

std::optional<ClientRecord> DataService::client_row(const std::string& name) const {
    for (auto& record : clients_raw())
        if (record.client_folder_name == name) return record;
    return std::nullopt;
}

fs::path DataService::client_dir_for(const std::string& name,
                                     const std::optional<ClientRecord>& record) const {
    // Where the workers write: the one rule of the registry.
    if (record) return download::client_folder(*record, base_dir_);
    return download::client_dir_of(base_dir_, name);
}

fs::path DataService::client_dir(const std::string& name) const {
    return client_dir_for(name, client_row(name));
}

Result<State> DataService::state_checked() const {
    return download::load_state(state_file());
}

State DataService::state() const {
    auto loaded = state_checked();
    if (!loaded || !loaded->is_object()) return State::object();
    return std::move(*loaded);
}

std::vector<PendingRow> DataService::pending(const std::string& name, const State& state) const {
    std::vector<PendingRow> rows;
    for (auto& item : download::read_pending(state, name))
        rows.push_back({item.mark, item.entry.date.empty() ? "?" : item.entry.date, item.entry.url,
                        download::pending_cause_text(item.entry.cause)});
    std::sort(rows.begin(), rows.end(), [](const PendingRow& a, const PendingRow& b) {
        return std::tie(a.date, a.mark) < std::tie(b.date, b.mark);
    });
    return rows;
}

std::vector<PendingRow> DataService::pending(const std::string& name) const {
    return pending(name, state());
}

bool DataService::is_synced(const std::string& name, const State& state) const {
    return download::saved_mark(state, name) != 0;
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

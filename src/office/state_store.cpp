#include "office/state_store.hpp"

#include <algorithm>
#include <charconv>
#include <map>
#include <mutex>
#include <system_error>
#include <unordered_set>

#include "common/atomic_file.hpp"
#include "common/error_text.hpp"
#include "common/output.hpp"
#include "common/step_times.hpp"
#include "platform/platform.hpp"

namespace kivotos::download {
namespace {

std::mutex g_checkpoint_mutex;
std::optional<std::filesystem::path> g_checkpoint_path;

const State* find_member(const State& state, const std::string& key) {
    if (!state.is_object()) return nullptr;
    const auto it = state.find(key);
    return it == state.end() ? nullptr : &*it;
}

}  // namespace

std::string state_key(std::string_view client_name, std::string_view suffix) {
    std::string key(client_name);
    key += "::";
    key += suffix;
    return key;
}

Result<State> load_state(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec) && !ec) return State::object();
    auto text = read_file(path);
    if (!text) return Result<State>::failure(platform::from_path(path) + ": " + text.error());
    auto parsed = parse_ordered_json(*text);
    if (!parsed)
        return Result<State>::failure(platform::from_path(path) + " is not valid JSON: " + parsed.error());
    // Anything but an object would be overwritten by the first save; refuse it instead.
    if (!parsed->is_object())
        return Result<State>::failure(platform::from_path(path) + " does not hold a JSON object (found " +
                                      std::string(parsed->type_name()) + ")");
    return std::move(*parsed);
}

Result<void> save_state(const std::filesystem::path& path, const State& state) {
    const StepTimer timed(TimedStep::state_save);
    // A run saves its whole state after every client and at every checkpoint; with the
    // text of unchanged members kept from the last save of the same file, the cost of a
    // save follows what changed, not the number of clients in the office.
    static std::mutex cache_mutex;
    static std::map<std::filesystem::path, MemberTextCache> caches;
    std::string text;
    {
        std::lock_guard lock(cache_mutex);
        text = caches[path].dump(state);
    }
    return write_file_atomic(path, text);
}

std::optional<std::filesystem::path> backup_state(const std::filesystem::path& path, Clock::time_point now) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec) || std::filesystem::file_size(path, ec) == 0 || ec)
        return std::nullopt;
    try {
        const auto dir = path.parent_path() / platform::to_path(STATE_BACKUP_DIR);
        const std::string name = "state-" + today_iso(now) + ".json";
        const auto today = dir / name;
        if (!std::filesystem::exists(today)) {
            std::filesystem::create_directories(dir);
            std::error_code copied;
            std::filesystem::copy_file(path, today, std::filesystem::copy_options::overwrite_existing,
                                       copied);
            if (copied) {
                // A copy cut short by a read error would stand as the day's backup.
                std::error_code ignored;
                std::filesystem::remove(today, ignored);
                throw std::filesystem::filesystem_error("copy", path, today, copied);
            }
            std::filesystem::last_write_time(today, std::filesystem::last_write_time(path));
            log("Κρατήθηκε αντίγραφο ασφαλείας: " + name + " (τα " + std::to_string(STATE_BACKUPS_KEPT) +
                " τελευταία μένουν στο " + std::string(STATE_BACKUP_DIR) + ").");
        }
        std::vector<std::filesystem::path> backups;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            const std::string file = platform::from_path(entry.path().filename());
            if (file.starts_with("state-") && file.ends_with(".json")) backups.push_back(entry.path());
        }
        std::sort(backups.begin(), backups.end(),
                  [](const auto& a, const auto& b) { return a.filename() < b.filename(); });
        if (backups.size() > static_cast<std::size_t>(STATE_BACKUPS_KEPT)) {
            const auto excess = backups.size() - static_cast<std::size_t>(STATE_BACKUPS_KEPT);
            for (std::size_t i = 0; i < excess; ++i) std::filesystem::remove(backups[i]);
        }
        if (std::filesystem::exists(today)) return today;
        return std::nullopt;
    } catch (const std::filesystem::filesystem_error& e) {
        log(std::string("Προειδοποίηση: δεν κρατήθηκε αντίγραφο του state.json (") +
            platform::system_error_text(e.code()) + ").");
        return std::nullopt;
    }
}

void set_checkpoint_path(std::optional<std::filesystem::path> path) {
    std::lock_guard lock(g_checkpoint_mutex);
    g_checkpoint_path = std::move(path);
}

std::optional<std::filesystem::path> checkpoint_path() {
    std::lock_guard lock(g_checkpoint_mutex);
    return g_checkpoint_path;
}

void checkpoint(const State& state) {
    const auto path = checkpoint_path();
    if (!path) return;
    try {
        if (auto saved = save_state(*path, state); !saved)
            log("  Προειδοποίηση: δεν γράφτηκε ενδιάμεσα το state.json (" + saved.error() + ").");
    } catch (const std::exception& e) {
        log(std::string("  Προειδοποίηση: δεν γράφτηκε ενδιάμεσα το state.json (") + exception_text(e) +
            ").");
    }
}

std::int64_t saved_mark(const State& state, std::string_view client_name) {
    const State* v = find_member(state, state_key(client_name, SUFFIX_REQUEST_DOCS));
    if (!v) return 0;
    if (v->is_number_integer()) return v->get<std::int64_t>();
    if (v->is_number_float()) return static_cast<std::int64_t>(v->get<double>());
    if (v->is_string()) {
        const auto& s = v->get_ref<const std::string&>();
        std::int64_t out = 0;
        const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
        if (ec == std::errc() && ptr == s.data() + s.size()) return out;
    }
    return 0;
}

void set_saved_mark(State& state, std::string_view client_name, std::int64_t mark) {
    state[state_key(client_name, SUFFIX_REQUEST_DOCS)] = mark;
}

PendingEntry pending_entry_from_json(const State& value) {
    PendingEntry entry;
    if (value.is_string()) {
        entry.url = value.get<std::string>();
    } else if (value.is_object()) {
        if (const auto it = value.find("url"); it != value.end() && it->is_string())
            entry.url = it->get<std::string>();
        if (const auto it = value.find("date"); it != value.end() && it->is_string())
            entry.date = it->get<std::string>();
    }
    return entry;
}

State pending_entry_to_json(const PendingEntry& entry) {
    State obj = State::object();
    obj["url"] = entry.url;
    obj["date"] = entry.date;
    return obj;
}

std::vector<PendingItem> read_pending(const State& state, std::string_view client_name) {
    std::vector<PendingItem> items;
    const State* map = find_member(state, state_key(client_name, SUFFIX_PENDING));
    if (!map || !map->is_object()) return items;
    items.reserve(map->size());
    for (const auto& [mark, value] : map->items()) items.push_back({mark, pending_entry_from_json(value)});
    return items;
}

std::size_t pending_count(const State& state, std::string_view client_name) {
    const State* map = find_member(state, state_key(client_name, SUFFIX_PENDING));
    return map && map->is_object() ? map->size() : 0;
}

void write_pending(State& state, std::string_view client_name, const std::vector<PendingItem>& items) {
    // Appended directly: a lookup per member would make large maps quadratic.
    State map = State::object();
    auto& members = map.get_ref<State::object_t&>();
    members.reserve(items.size());
    std::unordered_set<std::string_view> seen;
    for (const auto& item : items) {
        if (!seen.insert(item.mark).second) continue;
        members.emplace_back(item.mark, pending_entry_to_json(item.entry));
    }
    state[state_key(client_name, SUFFIX_PENDING)] = std::move(map);
}

void set_pending_entry(State& state, std::string_view client_name, std::string_view mark,
                       const PendingEntry& entry) {
    State& map = state[state_key(client_name, SUFFIX_PENDING)];
    if (!map.is_object()) map = State::object();
    map[std::string(mark)] = pending_entry_to_json(entry);
}

bool remove_pending_entry(State& state, std::string_view client_name, std::string_view mark) {
    const std::string key = state_key(client_name, SUFFIX_PENDING);
    if (!state.is_object()) return false;
    const auto it = state.find(key);
    if (it == state.end() || !it->is_object()) return false;
    return it->erase(std::string(mark)) > 0;
}

}  // namespace kivotos::download

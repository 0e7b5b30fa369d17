#include "office/state_store.hpp"

#include <algorithm>
#include <charconv>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <utility>

#include "common/atomic_file.hpp"
#include "common/error_text.hpp"
#include "common/output.hpp"
#include "common/step_times.hpp"
#include "common/strings.hpp"
#include "office/state_journal.hpp"
#include "platform/platform.hpp"

namespace kivotos::office {
namespace {

std::mutex g_checkpoint_mutex;
std::optional<std::filesystem::path> g_checkpoint_path;

// A journal is folded into state.json once it is half the state's size (at least this
// much): the journal's lines stay few enough for every reader, and the whole writes
// stay a fixed share of what the journal took in, so the saves of a run cost in
// proportion to what it changed.
constexpr std::uint64_t JOURNAL_FLOOR_BYTES = 256 * 1024;

// What this process has put on disk for one state path.
struct StateFileRecord {
    // The text of each member as last written whole, made again only for changed
    // members: a whole save costs what changed since the last one plus the write.
    MemberTextCache text;
    // Whether the rest is known: false until this process writes the file whole in a
    // run, and again after a whole save outside one or a failed write (then the next
    // client save is whole).
    bool known = false;
    std::uint64_t state_size = 0;
    std::string journal_header;               // the first line of a journal for that state.json
    std::uint64_t journal_size = 0;           // 0: no journal of ours yet
    std::set<std::string, std::less<>> keys;  // the members on disk, journal included
};

std::mutex g_records_mutex;
std::map<std::filesystem::path, StateFileRecord> g_records;

// The file's text; `present` is false only when there is no such file. A read that
// fails is taken as absence only when the file system says it is not there: the code
// of a failed open differs between systems (a missing folder is not ENOENT on Windows).
Result<std::string> read_if_present(const std::filesystem::path& path, bool& present) {
    auto text = read_file(path);
    present = true;
    if (!text) {
        std::error_code ec;
        present = std::filesystem::exists(path, ec) || ec;
    }
    return text;
}

// Whether a journal that could not be removed would still be applied to a state.json
// holding `text`: only when it names exactly that text (a state written whole again
// with the same bytes). Any other is ignored by every load and replaced by the next.
bool journal_still_applies(const std::filesystem::path& journal, std::string_view text) {
    bool present = false;
    auto journal_text = read_if_present(journal, present);
    if (!journal_text) return present;
    State probe = State::object();
    return apply_journal(probe, text, *journal_text) == JournalFit::applied;
}

// Whether a journal may follow a whole save: only within a run. The saves of the window
// and the closing save skip what a journal's first line needs (a pass over the whole
// text), and leave the next client save to be whole.
enum class Then { journal, nothing };

Result<void> write_whole(const std::filesystem::path& path, const State& state, StateFileRecord& record,
                         Then then) {
    const std::string text = record.text.dump(state);
    record.known = false;
    if (auto written = write_file_atomic(path, text); !written) return written;
    // Its lines are part of state.json now. Removing it can fail while a reader of
    // Windows still holds it; what is left then names the old state.json.
    const auto journal = journal_path(path);
    std::error_code ec;
    std::filesystem::remove(journal, ec);
    if (ec && journal_still_applies(journal, text))
        return Result<void>::failure(platform::from_path(journal) + ": " + platform::system_error_text(ec),
                                     ec);
    record.journal_size = 0;
    if (then == Then::nothing) return {};
    record.known = true;
    record.state_size = text.size();
    record.journal_header = journal_header(text);
    record.keys.clear();
    for (auto it = state.begin(); it != state.end(); ++it) record.keys.insert(it.key());
    return {};
}

// The journal lines that bring the client's members on disk to what `state` holds; the
// keys set and removed go to `present` and `gone`.
std::string client_lines(const State& state, const std::string& prefix, const StateFileRecord& record,
                         std::vector<std::string>& present, std::vector<std::string>& gone) {
    std::string lines;
    for (auto it = state.begin(); it != state.end(); ++it) {
        if (!it.key().starts_with(prefix)) continue;
        lines += journal_set_line(it.key(), it.value());
        present.push_back(it.key());
    }
    for (auto it = record.keys.lower_bound(prefix); it != record.keys.end() && it->starts_with(prefix);
         ++it) {
        if (state.contains(*it)) continue;
        lines += journal_remove_line(*it);
        gone.push_back(*it);
    }
    return lines;
}

Result<void> append_client(const std::filesystem::path& path, const State& state,
                           std::string_view client_name, StateFileRecord& record) {
    if (!record.known || !state.is_object()) return write_whole(path, state, record, Then::journal);
    std::vector<std::string> present, gone;
    const std::string lines = client_lines(state, state_key(client_name, ""), record, present, gone);
    if (lines.empty()) return {};
    const std::uint64_t limit = std::max<std::uint64_t>(record.state_size / 2, JOURNAL_FLOOR_BYTES);
    if (record.journal_size + lines.size() > limit) return write_whole(path, state, record, Then::journal);

    const auto journal = journal_path(path);
    bool written = false;
    if (record.journal_size == 0) {
        // Made whole with its first line, so a journal on disk always names its state.
        const std::string text = record.journal_header + lines;
        written = write_file_atomic(journal, text).ok();
        if (written) record.journal_size = text.size();
    } else {
        written = platform::append_file_synced(journal, lines).outcome == platform::WriteOutcome::written;
        if (written) record.journal_size += lines.size();
    }
    // A journal that cannot be written (removed meanwhile, a share that refused the
    // write, a line cut off part-way that would hide the ones after it): the whole
    // state holds the same, and replaces it.
    if (!written) return write_whole(path, state, record, Then::journal);
    for (auto& key : present) record.keys.insert(std::move(key));
    for (const auto& key : gone) record.keys.erase(key);
    return {};
}

// state.json's text and what it holds with its journal applied.
struct LoadedState {
    std::string text;
    State state;
    bool had_journal = false;
    bool journal_applied = false;
};

// Size and time of a file, to tell whether it was replaced meanwhile.
std::optional<std::pair<std::uintmax_t, std::filesystem::file_time_type>> file_identity(
    const std::filesystem::path& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return std::nullopt;
    const auto time = std::filesystem::last_write_time(path, ec);
    if (ec) return std::nullopt;
    return std::pair{size, time};
}

Result<LoadedState> load_with_journal(const std::filesystem::path& path) {
    // A run may fold the journal into state.json while this reads them (a reader such
    // as the window holds no lock): a journal of another state.json, or one gone while
    // state.json was replaced, means reading the pair again as it stands after that.
    for (int attempt = 0;; ++attempt) {
        const bool last_attempt = attempt == 2;
        const auto identity = file_identity(path);
        LoadedState loaded;
        bool present = false;
        auto text = read_if_present(path, present);
        if (!present) {
            loaded.state = State::object();
        } else if (!text) {
            return Result<LoadedState>::failure(platform::from_path(path) + ": " + text.error(), text.code());
        } else {
            auto parsed = parse_ordered_json(*text);
            if (!parsed)
                return Result<LoadedState>::failure(platform::from_path(path) +
                                                    " is not valid JSON: " + parsed.error());
            // Anything but an object would be overwritten by the first save; refuse it instead.
            if (!parsed->is_object())
                return Result<LoadedState>::failure(platform::from_path(path) +
                                                    " does not hold a JSON object (found " +
                                                    std::string(parsed->type_name()) + ")");
            loaded.text = std::move(*text);
            loaded.state = std::move(*parsed);
        }
        const auto journal = journal_path(path);
        bool journal_present = false;
        auto journal_text = read_if_present(journal, journal_present);
        if (!journal_present) {
            if (last_attempt || file_identity(path) == identity) return loaded;
            continue;
        }
        if (!journal_text)
            return Result<LoadedState>::failure(platform::from_path(journal) + ": " + journal_text.error(),
                                                journal_text.code());
        loaded.had_journal = true;
        if (!present) return loaded;  // a journal without its state.json belongs to none
        State with_journal = loaded.state;
        if (apply_journal(with_journal, loaded.text, *journal_text) == JournalFit::applied) {
            loaded.state = std::move(with_journal);
            loaded.journal_applied = true;
            return loaded;
        }
        if (last_attempt) return loaded;
    }
}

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

std::filesystem::path journal_path(const std::filesystem::path& state_path) {
    std::filesystem::path path = state_path;
    path += platform::to_path(STATE_JOURNAL_SUFFIX);
    return path;
}

Result<State> load_state(const std::filesystem::path& path) {
    auto loaded = load_with_journal(path);
    if (!loaded) return Result<State>::failure(loaded.error(), loaded.code());
    return std::move(loaded->state);
}

Result<void> save_state(const std::filesystem::path& path, const State& state) {
    const StepTimer timed(TimedStep::state_save);
    std::lock_guard lock(g_records_mutex);
    return write_whole(path, state, g_records[path], Then::nothing);
}

Result<void> save_client_state(const std::filesystem::path& path, const State& state,
                               std::string_view client_name) {
    const StepTimer timed(TimedStep::state_save);
    std::lock_guard lock(g_records_mutex);
    return append_client(path, state, client_name, g_records[path]);
}

void settle_state_journal(const std::filesystem::path& path) {
    // Most runs find none: the state is then left to the run's own load, not parsed twice.
    std::error_code ec;
    if (!std::filesystem::exists(journal_path(path), ec) && !ec) return;
    auto loaded = load_with_journal(path);
    if (!loaded || !loaded->had_journal) return;
    if (loaded->journal_applied) {
        (void)save_state(path, loaded->state);  // a failure leaves both files, which loads still join
        return;
    }
    std::error_code ignored;  // a journal of no state.json: nothing in it can be applied
    std::filesystem::remove(journal_path(path), ignored);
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
        log(LineKind::warn, std::string("Προειδοποίηση: δεν κρατήθηκε αντίγραφο του state.json (") +
                                platform::system_error_text(e.code()) + ").");
        return std::nullopt;
    }
}

void set_checkpoint_path(std::optional<std::filesystem::path> path) {
    if (path) {
        // Another process may have written the file since this one last did.
        std::lock_guard lock(g_records_mutex);
        g_records[*path].known = false;
    }
    std::lock_guard lock(g_checkpoint_mutex);
    g_checkpoint_path = std::move(path);
}

std::optional<std::filesystem::path> checkpoint_path() {
    std::lock_guard lock(g_checkpoint_mutex);
    return g_checkpoint_path;
}

void checkpoint(const State& state, std::string_view client_name) {
    const auto path = checkpoint_path();
    if (!path) return;
    try {
        if (auto saved = save_client_state(*path, state, client_name); !saved)
            log(LineKind::warn,
                "  Προειδοποίηση: δεν γράφτηκε ενδιάμεσα το state.json (" + saved.error() + ").");
    } catch (const std::exception& e) {
        log(LineKind::warn, std::string("  Προειδοποίηση: δεν γράφτηκε ενδιάμεσα το state.json (") +
                                exception_text(e) + ").");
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
        if (const auto it = value.find("cause"); it != value.end() && it->is_string())
            entry.cause = it->get<std::string>();
        if (const auto it = value.find("structured"); it != value.end() && it->is_boolean())
            entry.structured = it->get<bool>();
    }
    return entry;
}

State pending_entry_to_json(const PendingEntry& entry) {
    State obj = State::object();
    obj["url"] = entry.url;
    obj["date"] = entry.date;
    if (!entry.cause.empty()) obj["cause"] = entry.cause;
    if (entry.structured) obj["structured"] = true;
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

bool is_client_key(std::string_view key, std::string_view client_name) {
    return key.size() > client_name.size() + 2 && key.substr(0, client_name.size()) == client_name &&
           key.substr(client_name.size(), 2) == "::";
}

std::size_t rename_client_members(State& state, std::string_view old_name, std::string_view new_name) {
    std::vector<std::string> moving;
    for (const auto& item : state.items())
        if (is_client_key(item.key(), old_name)) moving.push_back(item.key());
    for (const auto& key : moving) {
        State value = std::move(state[key]);
        state.erase(key);
        state[std::string(new_name) + key.substr(old_name.size())] = std::move(value);
    }
    return moving.size();
}

namespace {

// A saved MARK as the reset sees it: any value but none, 0 or a blank or "0" text.
bool holds_mark(const State* value) {
    if (!value || value->is_null()) return false;
    if (value->is_number()) return value->get<long>() != 0;
    if (value->is_string()) {
        const std::string text = trim(value->get<std::string>());
        return !text.empty() && text != "0";
    }
    return true;
}

std::size_t entries_of(const State* value) {
    return value && (value->is_object() || value->is_array()) ? value->size() : 0;
}

}  // namespace

SyncMemory sync_memory(const State& state, std::string_view client_name) {
    SyncMemory memory;
    memory.mark = holds_mark(find_member(state, state_key(client_name, SUFFIX_REQUEST_DOCS)));
    memory.income_mark = holds_mark(find_member(state, state_key(client_name, SUFFIX_TRANSMITTED)));
    memory.pending = entries_of(find_member(state, state_key(client_name, SUFFIX_PENDING)));
    memory.income_pending = entries_of(find_member(state, state_key(client_name, SUFFIX_INCOME_PENDING)));
    return memory;
}

std::vector<std::string> forget_client_sync(State& state, std::string_view client_name, bool keep_pending) {
    std::vector<std::string> removed;
    for (const auto& item : state.items()) {
        const std::string& key = item.key();
        if (!is_client_key(key, client_name)) continue;
        if (keep_pending && key.ends_with("pending")) continue;
        removed.push_back(key);
    }
    for (const auto& key : removed) state.erase(key);
    return removed;
}

}  // namespace kivotos::office

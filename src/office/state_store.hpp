#pragma once
// state.json: one JSON object with members "<client name>::<suffix>", saved whole and
// atomically, with a daily backup and run-wide checkpoints. Within a run, the saves of
// one client's members go to the journal beside it (state_journal.hpp), which every
// load applies.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/dates.hpp"
#include "common/result.hpp"
#include "common/state_json.hpp"

namespace kivotos::office {

using State = nlohmann::ordered_json;

inline constexpr std::string_view STATE_FILE_NAME = "state.json";
inline constexpr std::string_view STATE_BACKUP_DIR = ".αντιγραφα_state";
inline constexpr int STATE_BACKUPS_KEPT = 7;
inline constexpr int CHECKPOINT_EVERY = 25;

inline constexpr std::string_view SUFFIX_REQUEST_DOCS = "RequestDocs";
inline constexpr std::string_view SUFFIX_PENDING = "pending";
// Members that earlier versions wrote for income documents. Nothing reads or writes
// them any more but the window's sync reset, which counts them and removes them.
inline constexpr std::string_view SUFFIX_TRANSMITTED = "RequestTransmittedDocs";
inline constexpr std::string_view SUFFIX_INCOME_PENDING = "income_pending";

// "<name>::<suffix>".
std::string state_key(std::string_view client_name, std::string_view suffix);

inline constexpr std::string_view STATE_JOURNAL_SUFFIX = ".journal";

// "<state file>.journal", beside it.
std::filesystem::path journal_path(const std::filesystem::path& state_path);

// The state object, with the journal that belongs to it applied. A missing file is the
// empty object; a file that is not JSON, or whose top level is not an object (a 0-byte
// file included), is an error, and so is a journal that cannot be read.
Result<State> load_state(const std::filesystem::path& path);

// Writes the state whole and atomically through "state.json.tmp"; the journal, now part
// of it, is removed.
Result<void> save_state(const std::filesystem::path& path, const State& state);

// Makes the members of one client ("<name>::…") as they stand in `state` durable, at a
// cost that follows that client's members rather than the office's: appended to the
// journal once this process has written the state whole in the run (set_checkpoint_path
// starts a run), otherwise, and when the journal has grown to half the state, a whole
// save. Only for a writer that holds the run lock and changes no other client meanwhile.
Result<void> save_client_state(const std::filesystem::path& path, const State& state,
                               std::string_view client_name);

// Folds a journal left by a run that did not end (killed, a power cut) into state.json,
// and removes one that belongs to another state.json, so that the day's backup and
// every later reader see one file. For a writer holding the run lock, before its backup;
// a state that cannot be read or written is left as it is (the load says why).
void settle_state_journal(const std::filesystem::path& path);

// Keeps the day's backup in STATE_BACKUP_DIR beside the state file and prunes to the
// newest STATE_BACKUPS_KEPT. Returns today's backup path, or nothing (no state, or a
// file error, which is logged as a warning).
std::optional<std::filesystem::path> backup_state(const std::filesystem::path& path,
                                                  Clock::time_point now = Clock::now());

// The run's state path for checkpoints; nothing (the start) makes checkpoint a no-op.
// Setting a path starts a run: its first save is whole.
void set_checkpoint_path(std::optional<std::filesystem::path> path);
std::optional<std::filesystem::path> checkpoint_path();
// Saves the client's members to the checkpoint path now (save_client_state); a failure
// is logged, never thrown.
void checkpoint(const State& state, std::string_view client_name);

// Whether `key` is one of the client's members ("<name>::<suffix>").
bool is_client_key(std::string_view key, std::string_view client_name);

// Moves every member of `old_name` to `new_name` with the same suffix (appended at the
// end of the state); how many moved.
std::size_t rename_client_members(State& state, std::string_view old_name, std::string_view new_name);

// What a sync reset of the client would forget: whether it holds a saved MARK (its own,
// or the income MARK of earlier versions: any value but none, 0 or "0"), and how many
// entries its pending map and the income one of earlier versions hold.
struct SyncMemory {
    bool mark = false;
    bool income_mark = false;
    std::size_t pending = 0;
    std::size_t income_pending = 0;
    bool empty() const { return !mark && !income_mark && pending == 0 && income_pending == 0; }
};
SyncMemory sync_memory(const State& state, std::string_view client_name);

// Removes the client's members, except, with `keep_pending`, those whose names end in
// "pending" (its pending map and the income one of earlier versions); the names
// removed, in the state's order.
std::vector<std::string> forget_client_sync(State& state, std::string_view client_name, bool keep_pending);

// The highest MARK read for the client (`::RequestDocs`); 0 when absent or unreadable.
std::int64_t saved_mark(const State& state, std::string_view client_name);
void set_saved_mark(State& state, std::string_view client_name, std::int64_t mark);

// A pending entry: the document's cleaned link and its issue date (either may be empty),
// and the short cause of its last failure (pending_cause.hpp; empty when not known).
struct PendingEntry {
    std::string url;
    std::string date;
    std::string cause = {};
    // The link is a provider's download link, which also answers the structured
    // e-invoice: a retry asks for it too. Written only when set.
    bool structured = false;
    friend bool operator==(const PendingEntry&, const PendingEntry&) = default;
};
struct PendingItem {
    std::string mark;
    PendingEntry entry;
};

// Reads one entry value: the object form, or the older bare link (empty date). The
// cause is written only when known, so an entry without one keeps its two members.
PendingEntry pending_entry_from_json(const State& value);
State pending_entry_to_json(const PendingEntry& entry);

// The client's pending map in its order (empty when absent). It is changed through
// PendingMap (pending_map.hpp) alone.
std::vector<PendingItem> read_pending(const State& state, std::string_view client_name);
std::size_t pending_count(const State& state, std::string_view client_name);

}  // namespace kivotos::office

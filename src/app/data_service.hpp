#pragma once
// The window's only path to clients.csv, state.json and the PDF counts. Nothing but
// the counts is cached: every question is answered from the disk.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/pdf_count.hpp"
#include "common/result.hpp"
#include "office/key_protection.hpp"
#include "office/office_credential.hpp"
#include "office/registry.hpp"
#include "office/registry_update.hpp"
#include "office/state_store.hpp"

namespace kivotos::app {

using ClientRecord = office::ClientRecord;
using State = office::State;
using OfficeCredential = office::OfficeCredential;
using FileUpdate = office::FileUpdate;

// Whether the window lists a record: credentials of its own, or none and a ΑΦΜ that the
// office's credential (when set) serves.
bool is_listed(const ClientRecord& record, bool office_access);
// Whether a listed record is served through the office.
bool is_via_office(const ClientRecord& record, bool office_access);

struct PendingRow {
    std::string mark;
    std::string date;  // "?" when the entry has none
    std::string url;
    std::string cause = {};  // why it is pending, in words; "—" when not known
};

// Whether two records hold the same six values (keys compared as read here).
bool same_record(const ClientRecord& a, const ClientRecord& b);

// What a form says when an update of `file_name` was not saved (empty when it was);
// `nothing` ends the line of a file that could not be read or was busy.
std::string update_failure_text(const FileUpdate& update, std::string_view file_name,
                                std::string_view nothing = "δεν αποθηκεύτηκε τίποτα");

// Label of the e-invoicing provider behind a link, for display.
std::string provider_of(std::string_view link);

class DataService {
public:
    explicit DataService(std::filesystem::path base_dir);

    const std::filesystem::path& base_dir() const { return base_dir_; }

    // Every named record in file order, keys unprotected; empty when unreadable.
    std::vector<ClientRecord> clients_raw() const;
    // The same, or the error text when the registry could not be read (writers use
    // this so that an unreadable registry is never overwritten).
    Result<std::vector<ClientRecord>> clients_raw_checked() const;
    std::vector<ClientRecord> clients() const;
    std::vector<std::string> client_names() const;
    // Replaces the registry atomically, keys written protected.
    FileUpdate save_clients(const std::vector<ClientRecord>& records) const;
    // One change of the registry as it is on disk now (update_registry): what the
    // window's forms and removals use, so that another computer's saves are never lost.
    FileUpdate update_clients(const office::RegistryChange& change) const;
    std::optional<ClientRecord> client_row(const std::string& name) const;
    // The records (as clients_raw gives them) whose keys cannot be read here, by reason.
    office::UnreadableKeys unreadable_keys(const std::vector<ClientRecord>& records) const;

    // The office credential, key unprotected (kept as stored when it cannot be
    // unprotected here); nothing when there is no office.json; the error text when it
    // cannot be read or parsed (the file is then left as it is).
    Result<std::optional<OfficeCredential>> office() const;
    // The same as stored, the key left protected: enough to tell whether there is
    // office access, without unprotecting the key at every refresh.
    Result<std::optional<OfficeCredential>> office_stored() const;
    // Whether an office credential is set (a readable office.json).
    bool office_access() const;
    // Writes office.json (the key protected), or deletes it for nothing, under the edit
    // lock and only while the file is still as `seen` (as office() gave it when the form
    // opened, nothing for no file): refused when another computer changed it meanwhile.
    FileUpdate change_office(const std::optional<OfficeCredential>& wanted,
                             const std::optional<OfficeCredential>& seen) const;
    std::filesystem::path office_file() const;
    std::filesystem::path client_dir(const std::string& name) const;
    // Same rule with an already read record (or none).
    std::filesystem::path client_dir_for(const std::string& name,
                                         const std::optional<ClientRecord>& record) const;

    // The state, the empty object when it cannot be read or parsed (for display).
    State state() const;
    // The same, or the error text: for writers, and for a display that must say why.
    Result<State> state_checked() const;
    std::vector<PendingRow> pending(const std::string& name) const;
    std::vector<PendingRow> pending(const std::string& name, const State& state) const;
    bool is_synced(const std::string& name) const;
    bool is_synced(const std::string& name, const State& state) const;

    CountTriple stats(const std::string& name) const;
    // Counts the clients' folders on a background thread and returns at once; the
    // callback runs on that thread after the last client.
    void rescan(const std::vector<std::string>& names, std::function<void()> done = {},
                std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

    std::filesystem::path clients_file() const;
    std::filesystem::path state_file() const;

private:
    struct Cache {
        std::mutex lock;
        std::map<std::string, std::shared_ptr<const CountTriple>> counts;
        // What the last count saw in each client folder, so that the next one lists
        // only the month folders that changed.
        std::map<std::filesystem::path, std::shared_ptr<const ClientSeen>> seen;
    };
    std::filesystem::path base_dir_;
    // Shared with the count threads, which may outlive the service at exit.
    std::shared_ptr<Cache> cache_ = std::make_shared<Cache>();
};

}  // namespace kivotos::app

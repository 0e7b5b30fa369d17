#pragma once
// Changes of the office's shared small files made against each file as it is now.
// Several computers may open one application folder: a window that wrote back the
// registry it read when a form opened would drop what another computer saved meanwhile.
// So each change re-reads the file under a short lock (the edit lock beside it), applies
// its one change, and puts the file in place in one step.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "office/registry.hpp"

namespace kivotos::office {

inline constexpr std::string_view EDIT_LOCK_NAME = ".kivotos_edit.lock";

// The edit lock in the folder of `file` (the registry, office.json, the window state).
std::filesystem::path edit_lock_beside(const std::filesystem::path& file);

struct FileUpdate {
    enum class Outcome {
        saved,
        refused,     // the change refused itself: `text` says why; nothing written
        unreadable,  // the file could not be read (`text`: the error); nothing written
        unwritable,  // the new file could not be written (`text`: the error); the old one stays
        busy,        // another computer held the edit lock for all of the wait
    };
    Outcome outcome = Outcome::saved;
    std::string text;
    explicit operator bool() const { return outcome == Outcome::saved; }
};

// A change of the records: edits them (keys plain), or refuses with its text.
using RegistryChange = std::function<std::optional<std::string>(std::vector<ClientRecord>& records)>;

// One change of clients.csv. Under the edit lock the registry is read afresh (rows
// without a name left out, as the window never shows them), each stored key made plain
// where this computer can (one it cannot stays as stored); `change` edits the records;
// then every plain key is protected and the file replaced atomically. A key that cannot
// be protected is never written in clear: the update is then unwritable.
FileUpdate update_registry(const std::filesystem::path& clients_path, const RegistryChange& change);

// Runs `step` under the edit lock beside `file`: busy when it cannot be had.
FileUpdate under_edit_lock(const std::filesystem::path& file, const std::function<FileUpdate()>& step);

}  // namespace kivotos::office

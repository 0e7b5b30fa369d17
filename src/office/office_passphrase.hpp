#pragma once
// Setting and giving the office passphrase (office_key.hpp), and protecting the keys of
// the office's files with it afterwards.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "office/office_key.hpp"
#include "office/registry_update.hpp"

namespace kivotos::office {

struct OfficePassphrase {
    enum class State {
        none,          // the office has no passphrase: keys are protected per computer
        known_here,    // this computer has been given it
        unknown_here,  // the office has one, this computer has not been given it
        unreadable,    // office_key.json cannot be read (`error`)
    };
    State state = State::none;
    std::optional<OfficeKeyFile> file;
    std::string error;
};
OfficePassphrase office_passphrase(const std::filesystem::path& clients_path);

// Why a new passphrase is refused (too short, typed differently twice), or nothing.
std::optional<std::string> new_passphrase_refusal(std::string_view passphrase, std::string_view again);

// Sets the office's passphrase: the first one (`replacing` empty), or a new one in place
// of a forgotten one (`replacing`: the id of the key the form saw). Under the edit lock,
// refused when another computer set or replaced it meanwhile. The new key is remembered
// here. Keys protected with a replaced key stay readable only where that key is known.
FileUpdate set_office_passphrase(const std::filesystem::path& clients_path, std::string_view passphrase,
                                 const std::string& replacing, KdfLimits limits = moderate_kdf_limits());

// Gives this computer the office's passphrase: a wrong one is refused and nothing is
// touched; the right one's key is remembered here.
FileUpdate enter_office_passphrase(const std::filesystem::path& clients_path, std::string_view passphrase);

// Writes clients.csv and office.json again, each key that can be read here protected the
// way the office now protects keys (with the office key once this computer has it).
FileUpdate reprotect_office_keys(const std::filesystem::path& clients_path);

}  // namespace kivotos::office

#pragma once
// How a subscription key is kept in clients.csv and office.json: protected, in a text
// form that a reader tells apart from a plain key. With an office passphrase set
// (office_key.hpp), with the office key, which every computer of the office reads once
// given the passphrase; without one, as before, for this user and computer only
// ("dpapi:", "sbox:"). Any other non-empty value is a plain key.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "office/office_key.hpp"

namespace kivotos::office {

// Whether a stored value is in a protected form (of this computer or the office).
bool is_protected_key(std::string_view stored);

// The plain key of a stored value: a protected value is unprotected, any other value is
// the key itself. Nothing when a protected value cannot be unprotected here.
std::optional<std::string> subscription_key_of(std::string_view stored);

// Why a protected value cannot be read here.
enum class KeyProblem {
    none,
    other_computer,  // protected for another user or computer, the old way
    no_passphrase,   // with the office key, whose passphrase this computer has not been given
    old_passphrase,  // with an office key the office has since replaced (a forgotten passphrase)
};
KeyProblem key_problem(std::string_view stored, const std::optional<OfficeKeyFile>& office_key);

// Turns plain keys into their stored form for the files beside one registry: with the
// office key when the office has one, else the old way. Reads office_key.json once.
class KeyProtector {
public:
    explicit KeyProtector(const std::filesystem::path& clients_path);
    // A plain key protected, an empty or already protected one as it is. An error when it
    // cannot be protected (then it is never written, rather than written in clear),
    // among them an office key whose passphrase this computer lacks.
    Result<std::string> stored(std::string_view key) const;

private:
    std::optional<std::string> error_;
    std::optional<OfficeKeyFile> office_;
    std::optional<SecretBytes> key_;
};

// The names of the records whose keys cannot be read here, by reason, and the line that
// says so (for the workers' log and the window's status line, once); empty when none.
struct UnreadableKeys {
    std::vector<std::string> other_computer, no_passphrase, old_passphrase;
    bool empty() const { return other_computer.empty() && no_passphrase.empty() && old_passphrase.empty(); }
    void add(KeyProblem problem, std::string name);
};
std::string unreadable_keys_text(const UnreadableKeys& keys);

}  // namespace kivotos::office

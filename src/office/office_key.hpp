#pragma once
// The office key: a key derived from a passphrase that the office sets once, with which
// the subscription keys in clients.csv and office.json are protected, so that every
// computer of the office that opens the shared folder reads them. The keys of DPAPI (and
// of the local key file elsewhere) are bound to one user and computer: a client added
// on one PC could not be read on the next.
//
// What every computer needs to turn the passphrase into the key is public and lies in
// office_key.json beside the registry: Argon2id (libsodium's crypto_pwhash), its salt and
// limits, and a check that tells the right passphrase from a wrong one without touching
// any key. The passphrase itself is never stored; the derived key is kept per user and
// computer, protected like a key of the old kind, so the passphrase is typed once per PC.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "office/office_key_file.hpp"

namespace kivotos::office {

// A key protected with the office key: "obox:<key id>:" + Base64(nonce + secretbox).
inline constexpr std::string_view OFFICE_BOX_PREFIX = "obox:";
// The fewest characters a passphrase may have.
inline constexpr std::size_t PASSPHRASE_MIN_CHARS = 10;

// Secret bytes, wiped when they go.
class SecretBytes {
public:
    SecretBytes() = default;
    explicit SecretBytes(std::string bytes) : bytes_(std::move(bytes)) {}
    SecretBytes(const SecretBytes&) = default;
    SecretBytes& operator=(const SecretBytes&) = default;
    ~SecretBytes();
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

// How hard the derivation is: libsodium's "moderate" limits (3 passes over 256 MiB, a third
// of a second on a current PC), since the passphrase is typed once per computer and the
// file lies on a share that everyone in the office can copy. Tests pass the smallest.
struct KdfLimits {
    unsigned long long opslimit;
    std::size_t memlimit;
};
KdfLimits moderate_kdf_limits();
KdfLimits smallest_kdf_limits();

// Nothing when the file does not exist. Errors: it cannot be read, or is no office key
// file (parse_office_key_file).
Result<std::optional<OfficeKeyFile>> read_office_key_file(const std::filesystem::path& path);
Result<void> save_office_key_file(const std::filesystem::path& path, const OfficeKeyFile& file);

struct NewOfficeKey {
    OfficeKeyFile file;
    SecretBytes key;
};
// A new office key for a passphrase, with a fresh random salt. Nothing when libsodium
// cannot run or the memory is not there.
std::optional<NewOfficeKey> create_office_key(std::string_view passphrase,
                                              KdfLimits limits = moderate_kdf_limits());
// The key of `passphrase` when it is the office's, nothing when it is a wrong one.
std::optional<SecretBytes> derive_office_key(std::string_view passphrase, const OfficeKeyFile& file);

// This computer's (and user's) memory of office keys, by id, each protected with the
// platform's per-user protection, in the user's local data folder.
Result<void> remember_office_key(const std::string& id, const SecretBytes& key);
std::optional<SecretBytes> recalled_office_key(const std::string& id);

// `plain` protected with the office key `key` named `id`.
std::string seal_with_office_key(std::string_view plain, const std::string& id, const SecretBytes& key);
// The key id of an office-protected text, or nothing for any other text.
std::optional<std::string> office_box_id(std::string_view text);
// The plain text of an office-protected text, with the key this computer remembers for
// its id; nothing when it has none, or the text is damaged.
std::optional<std::string> open_office_box(std::string_view text);

}  // namespace kivotos::office

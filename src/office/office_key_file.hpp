#pragma once
// office_key.json beside the registry: the public part of the office key (office_key.hpp),
// what every computer needs to turn the office passphrase into the key. It lies on a share
// that every computer of the office writes: read as outside input.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace kivotos::office {

inline constexpr std::string_view OFFICE_KEY_FILE_NAME = "office_key.json";
inline constexpr std::string_view OFFICE_KDF_NAME = "argon2id13";
// libsodium's sizes and bounds of Argon2id (office_key.cpp checks them against its own).
inline constexpr std::size_t OFFICE_SALT_BYTES = 16;
inline constexpr std::size_t OFFICE_CHECK_BYTES = 32;
inline constexpr unsigned long long OFFICE_OPSLIMIT_MIN = 1;
inline constexpr unsigned long long OFFICE_OPSLIMIT_MAX = 16;
inline constexpr unsigned long long OFFICE_MEMLIMIT_MIN = 8192;
inline constexpr unsigned long long OFFICE_MEMLIMIT_MAX = 1073741824;  // 1 GiB, libsodium's "sensitive"

// The public part of the office key.
struct OfficeKeyFile {
    std::string salt;  // raw bytes
    unsigned long long opslimit = 0;
    std::size_t memlimit = 0;
    std::string check;  // raw bytes: a keyed hash of a fixed text under the key
    // The key's name in every text it protects: the salt's first 8 bytes in hex.
    std::string id() const;
    friend bool operator==(const OfficeKeyFile&, const OfficeKeyFile&) = default;
};

std::filesystem::path office_key_file_beside(const std::filesystem::path& clients_path);

// Whether the derivation's limits are within libsodium's: a damaged or hostile file must
// not make a computer spend gigabytes or minutes.
bool office_key_limits_allowed(unsigned long long opslimit, unsigned long long memlimit);

// The file's JSON: {"kdf", "salt" (Base64), "opslimit", "memlimit", "check" (Base64)}.
// Errors: not that JSON, sizes other than these, limits outside the allowed ones.
Result<OfficeKeyFile> parse_office_key_file(std::string_view text);
std::string format_office_key_file(const OfficeKeyFile& file);

}  // namespace kivotos::office

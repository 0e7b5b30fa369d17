/*
 * Converts the public half of the office key between JSON text and OfficeKeyFile, and derives the
 * key's name. Parsing tests the JSON shape, then field types, decoded sizes and derivation limits,
 * and fills a struct only when all pass, so a successful result has the fixed sizes and allowed
 * limits. Formatting goes the other way and tests nothing. The functions work on text and paths in
 * memory; reading and writing the disk is left to callers.
 */
#include "office/office_key_file.hpp"

#include <limits>
#include <optional>

#include "common/state_json.hpp"
#include "platform/base64.hpp"
#include "platform/platform.hpp"

namespace kivotos::office {

std::string OfficeKeyFile::id() const {
    static const char* digits = "0123456789abcdef";
    std::string id;
    // A 16-byte salt gives 16 hex digits; a shorter one gives fewer, and an empty one an empty id.
    for (std::size_t i = 0; i < 8 && i < salt.size(); ++i) {
        // Made unsigned because a negative char would index before the table: byte 0xA7 gives 'a',
        // then '7'.
        const auto byte = static_cast<unsigned char>(salt[i]);
        id += digits[byte >> 4];
        id += digits[byte & 15];
    }
    return id;
}

std::filesystem::path office_key_file_beside(const std::filesystem::path& clients_path) {
    return clients_path.parent_path() / platform::to_path(OFFICE_KEY_FILE_NAME);
}

// Takes memlimit in its wide type, so that the last test makes the parser's later cast to size_t
// lossless.
bool office_key_limits_allowed(unsigned long long opslimit, unsigned long long memlimit) {
    return opslimit >= OFFICE_OPSLIMIT_MIN && opslimit <= OFFICE_OPSLIMIT_MAX &&
           memlimit >= OFFICE_MEMLIMIT_MIN && memlimit <= OFFICE_MEMLIMIT_MAX &&
           memlimit <= std::numeric_limits<std::size_t>::max();
}

Result<OfficeKeyFile> parse_office_key_file(std::string_view text) {
    using Read = Result<OfficeKeyFile>;
    const auto parsed = parse_ordered_json(text);
    if (!parsed || !parsed->is_object()) return Read::failure("δεν είναι έγκυρο JSON");
    const OrderedJson& j = *parsed;
    auto text_of = [&](const char* name) -> std::optional<std::string> {
        const auto it = j.find(name);
        if (it == j.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    auto number_of = [&](const char* name) -> std::optional<unsigned long long> {
        const auto it = j.find(name);
        // Negative, fractional and quoted numbers count as missing, so a -1 cannot wrap into a
        // huge limit.
        if (it == j.end() || !it->is_number_unsigned()) return std::nullopt;
        return it->get<unsigned long long>();
    };
    const auto kdf = text_of("kdf");
    const auto salt = text_of("salt");
    const auto check = text_of("check");
    const auto ops = number_of("opslimit");
    const auto mem = number_of("memlimit");
    if (!kdf || *kdf != OFFICE_KDF_NAME || !salt || !check || !ops || !mem)
        return Read::failure("δεν είναι αρχείο κλειδιού γραφείου");
    const auto salt_bytes = platform::base64_decode(*salt);
    const auto check_bytes = platform::base64_decode(*check);
    // Sizes are those of the decoded bytes, not of the text: 16 bytes of salt take 24 Base64
    // characters.
    if (!salt_bytes || salt_bytes->size() != OFFICE_SALT_BYTES || !check_bytes ||
        check_bytes->size() != OFFICE_CHECK_BYTES)
        return Read::failure("δεν είναι αρχείο κλειδιού γραφείου");
    if (!office_key_limits_allowed(*ops, *mem))
        return Read::failure("ζητά όρια παραγωγής κλειδιού εκτός των επιτρεπτών");
    OfficeKeyFile file;
    file.salt = *salt_bytes;
    file.check = *check_bytes;
    file.opslimit = *ops;
    file.memlimit = static_cast<std::size_t>(*mem);
    return file;
}

std::string format_office_key_file(const OfficeKeyFile& file) {
    OrderedJson j = OrderedJson::object();
    j["kdf"] = OFFICE_KDF_NAME;
    j["salt"] = platform::base64_encode(file.salt);
    j["opslimit"] = file.opslimit;
    j["memlimit"] = static_cast<unsigned long long>(file.memlimit);
    j["check"] = platform::base64_encode(file.check);
    return dump_ordered_json(j);
}

}  // namespace kivotos::office

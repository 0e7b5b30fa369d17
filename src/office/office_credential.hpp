#pragma once
// The office's own myDATA credential (office.json beside the registry): with it, a
// client that authorised the office in TAXISnet is read with the office's user id and
// key, the client's ΑΦΜ going as entityVatNumber, instead of credentials of its own.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace kivotos::office {

struct ClientRecord;

inline constexpr std::string_view OFFICE_FILE_NAME = "office.json";

// One office credential. `subscription_key` is the stored text (protected form or a
// plain key) as read from the file, or the plain key once unprotected.
struct OfficeCredential {
    std::string aade_user_id;
    std::string subscription_key;
    std::string afm;  // the office's own ΑΦΜ, for display
};

// office.json in the folder of the registry file.
std::filesystem::path office_file_beside(const std::filesystem::path& clients_path);

// The credential as stored, nothing when the file does not exist. Errors: the file
// cannot be read, is not a JSON object, a member is not text, or the user id or the
// key is empty.
Result<std::optional<OfficeCredential>> read_office_file(const std::filesystem::path& path);

// The file's text: a JSON object of aade_user_id, subscription_key, afm (written as
// given: the caller protects the key first).
std::string format_office_file(const OfficeCredential& credential);

// Writes office.json atomically.
Result<void> save_office_file(const std::filesystem::path& path, const OfficeCredential& credential);

// The workers' office credential for a registry, key unprotected: nothing when the
// file is missing; when it cannot be read, parsed or its key unprotected here, one log
// line says so and the run goes on without office access.
std::optional<OfficeCredential> load_office_credential(const std::filesystem::path& clients_path);

// Whether a record asks to be served through the office: no user id of its own and
// a ΑΦΜ that passes the check digit.
bool wants_office(const ClientRecord& record);

// Whether a record has no user id of its own (so only the office could serve it).
bool lacks_user_id(const ClientRecord& record);

// Gives a record the office's credential: its requests then carry the office's
// headers and the record's ΑΦΜ as entityVatNumber.
void serve_through_office(ClientRecord& record, const OfficeCredential& office);

// The end of the line that reports myDATA's refusal of the office's access to a
// client's ΑΦΜ: what the accountant has to ask the client for.
std::string office_refusal(std::string_view afm);
// The end of the line of any other error answer for such a client: the refusal may be
// behind it.
std::string office_error_hint(std::string_view afm);

}  // namespace kivotos::office

#pragma once
// The client registry clients.csv and the rules that turn a record into a name, a
// folder, a start date and request credentials.
#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace kivotos::office {

// Columns written, in this order. Readers find columns by name.
inline constexpr std::array<std::string_view, 6> CSV_FIELDS = {
    "client_folder_name", "afm", "aade_user_id", "subscription_key", "start_date", "output_folder"};

inline constexpr std::string_view TEMPLATE_MARKER = "REPLACE_WITH";

// One row of clients.csv, every value trimmed. `subscription_key` is the stored text:
// protected form or plain key, exactly as in the file (see `subscription_key_of`).
struct ClientRecord {
    std::string client_folder_name;
    std::string afm;
    std::string aade_user_id;
    std::string subscription_key;
    std::string start_date;
    std::string output_folder;
    // Not a column: set by load_clients for a record served through the office's
    // credential (then in aade_user_id/subscription_key), whose ΑΦΜ goes as entityVatNumber.
    bool via_office = false;
};

// Every row of the registry, in file order, nothing skipped (the window's reader and
// writer use this). Errors: the file cannot be read, or it is not valid UTF-8.
Result<std::vector<ClientRecord>> read_registry(const std::filesystem::path& path);

// The registry file text: byte-order mark, the six columns, CR LF line ends. Values are
// written as given (the caller protects keys first).
std::string format_registry(const std::vector<ClientRecord>& records);

// Writes the registry atomically.
Result<void> save_registry(const std::filesystem::path& path, const std::vector<ClientRecord>& records);

// Whether the record has credentials filled in (aade_user_id not empty, no template
// marker).
bool has_api_credentials(const ClientRecord& record);

struct OfficeCredential;

// The usable records in file order, subscription keys already unprotected (plain text
// in `subscription_key`). Rows without credentials are logged "Skipping client ..." and
// left out; a row whose protected key cannot be unprotected on this computer is logged
// with its name and left out. With an office credential (key plain), a row without a
// user id of its own and with a valid ΑΦΜ is served through the office; one with a bad
// ΑΦΜ is skipped with a line naming that reason. Errors as for read_registry.
Result<std::vector<ClientRecord>> load_clients(const std::filesystem::path& path,
                                               const OfficeCredential* office = nullptr);

// The client's name: its trimmed client_folder_name (the key of its state entries).
std::string client_name(const ClientRecord& record);

// Whether the text is a ΑΦΜ (nine digits after trimming) with a correct check digit.
bool valid_afm(std::string_view text);

// The folder a record names for its client's folder: its trimmed output_folder, a
// relative one taken from the application folder `app_dir` (never from the working
// folder, which is not the same for the window and a worker), or `app_dir` when it
// names none. Nothing is created or tested.
std::filesystem::path named_base_dir(const ClientRecord& record, const std::filesystem::path& app_dir);

// The client folder inside a base folder: base_dir / sanitize_folder_name(client_name).
std::filesystem::path client_dir_of(const std::filesystem::path& base_dir, std::string_view client_name);

// The client folder a record names: named_base_dir / sanitize_folder_name(name). The one
// rule by which the window counts, searches, renames and opens where the workers write.
std::filesystem::path client_folder(const ClientRecord& record, const std::filesystem::path& app_dir);

// The base folder a worker writes the client's folder into: named_base_dir, created
// with its parents; `app_dir` when the record names none, or when the named folder
// cannot be created (logged as a warning).
std::filesystem::path client_base_dir(const ClientRecord& record, const std::filesystem::path& app_dir);

// The client's start date as YYYY-MM-DD (from DD/MM/YYYY, YYYY-MM-DD, DD-MM-YYYY or
// DD.MM.YYYY), or `default_date` when start_date is empty or unreadable (logged).
std::string client_since_date(const ClientRecord& record, std::string_view default_date);

// The entityVatNumber of the record's myDATA requests: its ΑΦΜ when served through the
// office, else empty (a client's own credentials never send one).
std::string entity_vat_number(const ClientRecord& record);

}  // namespace kivotos::office

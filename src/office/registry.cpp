/*
 * Reads and writes the client list and derives from a record what a run needs: usable credentials,
 * folders, a start date and a VAT number. read_registry keeps every row with its key as stored;
 * load_clients builds on it, leaves out rows it cannot serve and puts plain keys in the rest. Its
 * result must therefore not go to save_registry, which would write those plain keys and lose the
 * rows left out. The folder functions all start from named_base_dir, and of them only
 * client_base_dir touches the disk.
 */
#include "office/registry.hpp"

#include <system_error>

#include "common/atomic_file.hpp"
#include "common/csv.hpp"
#include "common/dates.hpp"
#include "common/file_names.hpp"
#include "common/output.hpp"
#include "common/strings.hpp"
#include "common/utf8.hpp"
#include "office/key_protection.hpp"
#include "office/office_credential.hpp"
#include "platform/platform.hpp"

namespace kivotos::office {
namespace {

// A missing column and an empty field both give an empty string, so a file that lacks a column
// still loads.
std::string value_of(const std::map<std::string, std::string>& row, std::string_view column) {
    const auto it = row.find(std::string(column));
    return it == row.end() ? std::string() : trim(it->second);
}

}  // namespace

Result<std::vector<ClientRecord>> read_registry(const std::filesystem::path& path) {
    auto text = read_file(path);
    if (!text)
        return Result<std::vector<ClientRecord>>::failure(platform::from_path(path) + ": " + text.error());
    // Tested before parsing, so that a file saved in another encoding gives an error instead of
    // garbled names, which would also become folder names and state keys.
    if (!is_valid_utf8(*text))
        return Result<std::vector<ClientRecord>>::failure("The clients file is not valid UTF-8 text: " +
                                                          platform::from_path(path));
    const CsvTable table = csv_parse_table(*text, CSV_COMMA);
    std::vector<ClientRecord> records;
    records.reserve(table.records.size());
    for (const auto& row : table.records) {
        ClientRecord r;
        r.client_folder_name = value_of(row, "client_folder_name");
        r.afm = value_of(row, "afm");
        r.aade_user_id = value_of(row, "aade_user_id");
        r.subscription_key = value_of(row, "subscription_key");
        r.start_date = value_of(row, "start_date");
        r.output_folder = value_of(row, "output_folder");
        records.push_back(std::move(r));
    }
    return records;
}

std::string format_registry(const std::vector<ClientRecord>& records) {
    std::vector<CsvRow> rows;
    rows.reserve(records.size() + 1);
    rows.emplace_back(CSV_FIELDS.begin(), CSV_FIELDS.end());
    // Values match CSV_FIELDS by position. A column added there needs its value at the same place
    // here, or readers, who go by column name, get another column's value.
    for (const auto& r : records)
        rows.push_back(
            {r.client_folder_name, r.afm, r.aade_user_id, r.subscription_key, r.start_date, r.output_folder});
    return csv_format(rows, CSV_COMMA, true);
}

Result<void> save_registry(const std::filesystem::path& path, const std::vector<ClientRecord>& records) {
    return write_file_atomic(path, format_registry(records));
}

bool has_api_credentials(const ClientRecord& record) {
    return !record.aade_user_id.empty() && !contains(record.aade_user_id, TEMPLATE_MARKER);
}

Result<std::vector<ClientRecord>> load_clients(const std::filesystem::path& path,
                                               const OfficeCredential* office) {
    auto all = read_registry(path);
    if (!all) return all;
    std::vector<ClientRecord> usable;
    UnreadableKeys unreadable;  // keys of the office's passphrase: said once, naming the clients
    // Outer empty: the key file has not been looked at yet. Inner empty: it was, but is absent or
    // unreadable. It is read at most once per load, and only when some row needs it.
    std::optional<std::optional<OfficeKeyFile>> office_key;
    for (auto& r : *all) {
        // Comes before the credentials test, which would skip a record with an empty user id
        // although the office can serve it.
        if (office && lacks_user_id(r)) {
            if (!valid_afm(r.afm)) {
                log(LineKind::warn, "Skipping client '" + r.client_folder_name +
                                        "': no API credentials of its own, and its ΑΦΜ '" + r.afm +
                                        "' fails the check digit, so the office's access cannot serve it.");
                continue;
            }
            // The office's key is already plain, so the record goes straight to the result without
            // the unprotecting step below.
            serve_through_office(r, *office);
            usable.push_back(std::move(r));
            continue;
        }
        if (!has_api_credentials(r)) {
            log(LineKind::warn,
                "Skipping client '" + r.client_folder_name + "': API credentials not set yet.");
            continue;
        }
        auto key = subscription_key_of(r.subscription_key);
        if (!key) {
            // A key that cannot be read here leaves the client out, rather than send it
            // to myDATA with a wrong key.
            if (!office_box_id(r.subscription_key)) {
                log(LineKind::warn, "Skipping client '" + r.client_folder_name +
                                        "': its subscription key was protected by another user or computer "
                                        "and cannot be read "
                                        "here - enter the key again in the client's form.");
                continue;
            }
            if (!office_key) {
                auto read = read_office_key_file(office_key_file_beside(path));
                // The conditional yields the inner optional, so the outer one is filled even after
                // a failed read. Assigning a bare nullopt would empty the outer one, and the file
                // would be read again for the next such row.
                office_key = read ? std::move(*read) : std::nullopt;
            }
            unreadable.add(key_problem(r.subscription_key, *office_key), client_name(r));
            continue;
        }
        r.subscription_key = std::move(*key);
        usable.push_back(std::move(r));
    }
    if (!unreadable.empty()) log(LineKind::warn, unreadable_keys_text(unreadable));
    return usable;
}

std::string client_name(const ClientRecord& record) {
    return trim(record.client_folder_name);
}

bool valid_afm(std::string_view text) {
    const std::string_view t = trim_view(text);
    if (t.size() != 9 || !all_digits(t)) return false;
    // The first eight digits are weighted 256, 128, 64, down to 2. For 123456783 the sum is 1004,
    // which leaves 3 modulo 11, the last digit. A remainder of 10 counts as 0, hence the second
    // modulo.
    int sum = 0;
    for (int i = 0; i < 8; ++i) sum += (t[static_cast<std::size_t>(i)] - '0') << (8 - i);
    return (sum % 11) % 10 == t[8] - '0';
}

std::filesystem::path named_base_dir(const ClientRecord& record, const std::filesystem::path& app_dir) {
    const std::string folder = trim(record.output_folder);
    if (folder.empty()) return app_dir;
    // An absolute output_folder replaces app_dir in this join, so one expression serves both
    // kinds. Normalizing works on the text alone: "out/../pdf" becomes "pdf" under app_dir,
    // whether or not "out" exists.
    return (app_dir / platform::to_path(folder)).lexically_normal();
}

std::filesystem::path client_dir_of(const std::filesystem::path& base_dir, std::string_view client_name) {
    return base_dir / platform::to_path(sanitize_folder_name(client_name));
}

std::filesystem::path client_folder(const ClientRecord& record, const std::filesystem::path& app_dir) {
    return client_dir_of(named_base_dir(record, app_dir), client_name(record));
}

std::filesystem::path client_base_dir(const ClientRecord& record, const std::filesystem::path& app_dir) {
    const std::string folder = trim(record.output_folder);
    if (folder.empty()) return app_dir;
    const auto path = named_base_dir(record, app_dir);
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // Tests the outcome itself, so that a plain file with the folder's name is a failure even if
    // create_directories reports none.
    if (!ec && !std::filesystem::is_directory(path, ec))
        ec = std::make_error_code(std::errc::not_a_directory);
    if (ec) {
        log(LineKind::warn, "  Warning: cannot use output folder '" + folder + "' (" +
                                platform::system_error_text(ec) +
                                ") - using the application folder instead.");
        return app_dir;
    }
    return path;
}

std::string client_since_date(const ClientRecord& record, std::string_view default_date) {
    const std::string raw = trim(record.start_date);
    // The default is returned as given, without parsing, so the caller must pass it as YYYY-MM-DD
    // already.
    if (raw.empty()) return std::string(default_date);
    if (const auto d = parse_date(raw)) return format_iso_date(*d);
    log(LineKind::warn, "  Warning: invalid start_date '" + raw + "' for " + client_name(record) +
                            " - using default " + std::string(default_date) + ".");
    return std::string(default_date);
}

std::string entity_vat_number(const ClientRecord& record) {
    // A record straight from read_registry has via_office false and gives an empty string,
    // whatever its ΑΦΜ.
    return record.via_office ? trim(record.afm) : std::string();
}

}  // namespace kivotos::office

/*
 * Reads, writes and applies the office's credential. load_office_credential finds the file beside
 * the registry, has read_office_file check it and then replaces the stored key with the plain one;
 * a failure on the way becomes a warning and no credential. wants_office picks the records to
 * serve and serve_through_office fills them in. The choice has to come first, because a served
 * record has a user id and no longer qualifies.
 */
#include "office/office_credential.hpp"

#include <system_error>

#include "common/atomic_file.hpp"
#include "common/output.hpp"
#include "common/state_json.hpp"
#include "common/strings.hpp"
#include "office/key_protection.hpp"
#include "office/registry.hpp"
#include "platform/platform.hpp"

namespace kivotos::office {
namespace {

using OfficeRead = Result<std::optional<OfficeCredential>>;

}  // namespace

std::filesystem::path office_file_beside(const std::filesystem::path& clients_path) {
    return clients_path.parent_path() / platform::to_path(OFFICE_FILE_NAME);
}

OfficeRead read_office_file(const std::filesystem::path& path) {
    std::error_code ec;
    // If the existence check itself fails, the path is not taken for missing: read_file then tries
    // it and reports the error.
    if (!std::filesystem::exists(path, ec) && !ec) return std::optional<OfficeCredential>();
    auto text = read_file(path);
    if (!text) return OfficeRead::failure(text.error(), text.code());
    auto parsed = parse_ordered_json(*text);
    // The parser's own message quotes the text around the fault, which may be the key.
    if (!parsed) return OfficeRead::failure("δεν είναι έγκυρο JSON");
    if (!parsed->is_object()) return OfficeRead::failure("δεν είναι αντικείμενο JSON");
    OfficeCredential c;
    // All three members follow one rule: absent or null leaves the field empty, anything else but
    // text is an error, and text is trimmed.
    for (auto [member, target] :
         {std::pair{"aade_user_id", &c.aade_user_id}, std::pair{"subscription_key", &c.subscription_key},
          std::pair{"afm", &c.afm}}) {
        const auto found = parsed->find(member);
        if (found == parsed->end() || found->is_null()) continue;
        if (!found->is_string())
            return OfficeRead::failure(std::string("το ") + member + " δεν είναι κείμενο");
        *target = trim(found->get<std::string>());
    }
    // Checked after trimming, so a key of blanks counts as missing. The office's ΑΦΜ may stay
    // empty.
    if (c.aade_user_id.empty() || c.subscription_key.empty())
        return OfficeRead::failure("λείπει το aade_user_id ή το subscription_key");
    return std::optional<OfficeCredential>(std::move(c));
}

// The key is written as held. A credential from load_office_credential carries the plain key, so
// it must be protected again before it comes here.
std::string format_office_file(const OfficeCredential& credential) {
    OrderedJson object = OrderedJson::object();
    object["aade_user_id"] = credential.aade_user_id;
    object["subscription_key"] = credential.subscription_key;
    object["afm"] = credential.afm;
    return dump_ordered_json(object);
}

Result<void> save_office_file(const std::filesystem::path& path, const OfficeCredential& credential) {
    return write_file_atomic(path, format_office_file(credential));
}

std::optional<OfficeCredential> load_office_credential(const std::filesystem::path& clients_path) {
    const auto path = office_file_beside(clients_path);
    auto read = read_office_file(path);
    if (!read) {
        log(LineKind::warn,
            "Προειδοποίηση: δεν διαβάστηκε το " + std::string(OFFICE_FILE_NAME) + " (" + read.error() +
                ") - οι πελάτες χωρίς δικά τους στοιχεία API δεν εξυπηρετούνται μέσω γραφείου σε αυτό το "
                "τρέξιμο.");
        return std::nullopt;
    }
    // Two layers: the Result above tells a failed read, the optional inside it a missing file. An
    // office without the file is a normal case and gets no warning.
    if (!*read) return std::nullopt;
    OfficeCredential office = std::move(**read);
    auto key = subscription_key_of(office.subscription_key);
    if (!key) {
        // The key could not be opened, but the form of the stored text still tells which advice
        // fits: a box with an id needs the office passphrase, anything else has to be entered
        // again on this computer.
        const std::string why = office_box_id(office.subscription_key)
                                    ? " προστατεύτηκε με την κωδική φράση του γραφείου, που δεν έχει δοθεί "
                                      "σε αυτόν τον υπολογιστή (ή με "
                                      "παλαιότερη) - δώσ' την στο «Γραφείο» → «Κωδική φράση γραφείου…»."
                                    : " προστατεύτηκε από άλλο χρήστη ή υπολογιστή και δεν διαβάζεται εδώ - "
                                      "ξαναδώσ' το στη φόρμα "
                                      "«Γραφείο».";
        log(LineKind::warn,
            "Προειδοποίηση: το κλειδί του γραφείου στο " + std::string(OFFICE_FILE_NAME) + why +
                " Οι πελάτες χωρίς δικά τους στοιχεία API δεν εξυπηρετούνται σε αυτό το τρέξιμο.");
        return std::nullopt;
    }
    // Replaced only now, since the warning above needs the stored form.
    office.subscription_key = std::move(*key);
    return office;
}

// A user id of blanks counts as none.
bool lacks_user_id(const ClientRecord& record) {
    return trim(record.aade_user_id).empty();
}

// The ΑΦΜ must be valid because it is what tells myDATA which client the office is asking for.
bool wants_office(const ClientRecord& record) {
    return lacks_user_id(record) && valid_afm(record.afm);
}

// A key of the record's own is overwritten too, so that user id and key belong together. The
// record's ΑΦΜ stays the client's, and via_office marks whose credential it now carries.
void serve_through_office(ClientRecord& record, const OfficeCredential& office) {
    record.aade_user_id = office.aade_user_id;
    record.subscription_key = office.subscription_key;
    record.via_office = true;
}

std::string office_refusal(std::string_view afm) {
    return "το myDATA αρνήθηκε την πρόσβαση του γραφείου στον ΑΦΜ " + std::string(afm) +
           ": ο πελάτης πρέπει να εξουσιοδοτήσει το γραφείο (λογιστή) στο TAXISnet.";
}

std::string office_error_hint(std::string_view afm) {
    return "ο πελάτης με ΑΦΜ " + std::string(afm) +
           " διαβάζεται μέσω γραφείου: αν δεν έχει εξουσιοδοτήσει το γραφείο (λογιστή) στο TAXISnet, το "
           "myDATA αρνείται την πρόσβαση.";
}

}  // namespace kivotos::office

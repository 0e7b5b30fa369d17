/*
 * Converts subscription keys between plain and stored form and explains the ones that cannot be
 * read. The prefix of a stored value decides which of two schemes opens it, the office key or the
 * platform's own protection. KeyProtector settles once, in its constructor, which scheme new keys
 * get, and stored() then follows that decision for each key. For reading, key_problem gives the
 * reason for a failure, UnreadableKeys collects names by reason, and unreadable_keys_text turns
 * them into one message.
 */
#include "office/key_protection.hpp"

#include "common/strings.hpp"
#include "platform/platform.hpp"

namespace kivotos::office {

bool is_protected_key(std::string_view stored) {
    return platform::is_protected_text(stored) || stored.starts_with(OFFICE_BOX_PREFIX);
}

std::optional<std::string> subscription_key_of(std::string_view stored) {
    if (stored.starts_with(OFFICE_BOX_PREFIX)) return open_office_box(stored);
    if (platform::is_protected_text(stored)) return platform::unprotect_text(stored);
    return std::string(stored);
}

KeyProblem key_problem(std::string_view stored, const std::optional<OfficeKeyFile>& office_key) {
    // Readability is tested by actually opening the value, so a plain key or one that opens here
    // is no problem whatever the office key file says.
    if (!is_protected_key(stored) || subscription_key_of(stored)) return KeyProblem::none;
    const auto id = office_box_id(stored);
    if (!id) return KeyProblem::other_computer;
    // The box carries the id of the key that sealed it. If that is the office's current key, only
    // the passphrase is missing here; a different id, or no office key file, means the key is no
    // longer in use.
    return office_key && office_key->id() == *id ? KeyProblem::no_passphrase : KeyProblem::old_passphrase;
}

KeyProtector::KeyProtector(const std::filesystem::path& clients_path) {
    auto read = read_office_key_file(office_key_file_beside(clients_path));
    // Two levels of result: a failed read is an error, while a successful read may still hold
    // nothing, which means the office has no passphrase.
    if (!read) {
        // The office may have a passphrase that cannot be seen now: a key protected the
        // old way would be unreadable on the office's other computers.
        error_ = "δεν διαβάστηκε το " + std::string(OFFICE_KEY_FILE_NAME) + " (" + read.error() + ")";
        return;
    }
    office_ = std::move(*read);
    if (office_) {
        key_ = recalled_office_key(office_->id());
        if (!key_)
            error_ =
                "το γραφείο έχει κωδική φράση που δεν έχει δοθεί σε αυτόν τον υπολογιστή — δώσ' την στο "
                "«Γραφείο» → «Κωδική φράση γραφείου…»";
    }
}

Result<std::string> KeyProtector::stored(std::string_view key) const {
    // Comes before the error check, so values already protected pass through unchanged even when
    // new keys cannot be protected, and none is wrapped twice.
    if (key.empty() || is_protected_key(key)) return std::string(key);
    if (error_) return Result<std::string>::failure(*error_);
    // key_ is only set after office_ was found, so office_ can be dereferenced here. Past this
    // line the office has no key file, because one without a recalled key has set error_.
    if (key_) return seal_with_office_key(key, office_->id(), *key_);
    auto protected_key = platform::protect_text(key);
    if (!protected_key) return Result<std::string>::failure("το κλειδί δεν προστατεύτηκε για αποθήκευση");
    return std::move(*protected_key);
}

void UnreadableKeys::add(KeyProblem problem, std::string name) {
    // KeyProblem::none adds nothing, so the result of key_problem can be passed on without a
    // check.
    switch (problem) {
        case KeyProblem::none:
            return;
        case KeyProblem::other_computer:
            other_computer.push_back(std::move(name));
            return;
        case KeyProblem::no_passphrase:
            no_passphrase.push_back(std::move(name));
            return;
        case KeyProblem::old_passphrase:
            old_passphrase.push_back(std::move(name));
            return;
    }
}

std::string unreadable_keys_text(const UnreadableKeys& keys) {
    auto names = [](const std::vector<std::string>& list) {
        std::vector<std::string> quoted;
        for (const auto& n : list) quoted.push_back("«" + n + "»");
        return join(quoted, ", ");
    };
    // Each reason has its own remedy, so each non-empty group gets its own sentences, joined by
    // spaces into a single line.
    std::vector<std::string> lines;
    if (!keys.no_passphrase.empty())
        lines.push_back(
            "Η κωδική φράση του γραφείου δεν έχει δοθεί σε αυτόν τον υπολογιστή: τα κλειδιά των " +
            names(keys.no_passphrase) +
            " δεν διαβάζονται εδώ και παραλείπονται. Δώσ' την μία φορά στο «Γραφείο» → «Κωδική φράση "
            "γραφείου…».");
    if (!keys.old_passphrase.empty())
        lines.push_back("Τα κλειδιά των " + names(keys.old_passphrase) +
                        " προστατεύτηκαν με παλαιότερη κωδική φράση του γραφείου και δεν διαβάζονται εδώ: "
                        "παραλείπονται — ξαναδώσε τα κλειδιά τους στη φόρμα κάθε πελάτη.");
    if (!keys.other_computer.empty())
        lines.push_back(
            "Τα κλειδιά των " + names(keys.other_computer) +
            " προστατεύτηκαν σε άλλον υπολογιστή ή χρήστη και δεν διαβάζονται εδώ: παραλείπονται. Με "
            "κωδική φράση γραφείου («Γραφείο» → «Κωδική φράση γραφείου…») τα κλειδιά διαβάζονται σε "
            "κάθε υπολογιστή του γραφείου.");
    return join(lines, " ");
}

}  // namespace kivotos::office

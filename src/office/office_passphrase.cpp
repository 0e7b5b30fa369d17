/*
 * Manages the office passphrase across three places: the shared key file, this computer's
 * remembered keys and the protected keys in the office's files. Setting and entering a passphrase
 * both end with the derived key remembered here, and reprotecting is a separate call for
 * afterwards, since it can use only keys this computer can open. Changes to the key file and to
 * office.json run under that file's edit lock. Failures come back as an Outcome with a message; an
 * empty FileUpdate is success.
 */
#include "office/office_passphrase.hpp"

#include "office/key_protection.hpp"
#include "office/office_credential.hpp"

namespace kivotos::office {
namespace {

using Outcome = FileUpdate::Outcome;

// Counts code points by passing over UTF-8 continuation bytes (10xxxxxx): "άλφα" is 4 characters
// in 8 bytes. Counting bytes would accept a Greek passphrase of half the required length.
std::size_t characters(std::string_view utf8) {
    std::size_t n = 0;
    for (const char c : utf8)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace

OfficePassphrase office_passphrase(const std::filesystem::path& clients_path) {
    OfficePassphrase p;
    auto read = read_office_key_file(office_key_file_beside(clients_path));
    if (!read) {
        p.state = OfficePassphrase::State::unreadable;
        p.error = read.error();
        return p;
    }
    p.file = std::move(*read);
    // Without a key file the state keeps its default, none.
    if (!p.file) return p;
    // Looked up by the id of the current file, so a computer that remembers only a replaced key is
    // unknown_here.
    p.state = recalled_office_key(p.file->id()) ? OfficePassphrase::State::known_here
                                                : OfficePassphrase::State::unknown_here;
    return p;
}

std::optional<std::string> new_passphrase_refusal(std::string_view passphrase, std::string_view again) {
    if (characters(passphrase) < PASSPHRASE_MIN_CHARS)
        return "Η κωδική φράση θέλει τουλάχιστον " + std::to_string(PASSPHRASE_MIN_CHARS) + " χαρακτήρες.";
    if (passphrase != again)
        return std::string("Οι δύο φράσεις δεν είναι ίδιες — γράψ' τη ξανά και στα δύο πεδία.");
    return std::nullopt;
}

FileUpdate set_office_passphrase(const std::filesystem::path& clients_path, std::string_view passphrase,
                                 const std::string& replacing, KdfLimits limits) {
    const auto path = office_key_file_beside(clients_path);
    return under_edit_lock(path, [&]() -> FileUpdate {
        // Read again under the lock, because the form may have been open for long. A missing file
        // gives an empty id, so a first passphrase is refused if a file has appeared, and a
        // replacement if the file has gone.
        auto now = read_office_key_file(path);
        if (!now) return {Outcome::unreadable, now.error()};
        const std::string current = *now ? (*now)->id() : std::string();
        if (current != replacing)
            return {Outcome::refused,
                    "Η κωδική φράση του γραφείου άλλαξε από άλλον υπολογιστή στο μεταξύ — δεν άλλαξε τίποτα. "
                    "Κλείσε "
                    "τη φόρμα και άνοιξέ τη ξανά."};
        // The slow derivation stays inside the lock, so that the id compared above still holds
        // when the file is saved.
        auto made = create_office_key(passphrase, limits);
        if (!made) return {Outcome::unwritable, "το κλειδί του γραφείου δεν φτιάχτηκε (λείπει μνήμη;)"};
        // Remembered first: a file whose key nobody remembers would lock every computer out.
        if (auto kept = remember_office_key(made->file.id(), made->key); !kept)
            return {Outcome::unwritable, kept.error()};
        if (auto saved = save_office_key_file(path, made->file); !saved)
            return {Outcome::unwritable, saved.error()};
        return {};
    });
}

// Takes no edit lock, since it writes only this computer's memory and leaves the shared files
// alone.
FileUpdate enter_office_passphrase(const std::filesystem::path& clients_path, std::string_view passphrase) {
    auto read = read_office_key_file(office_key_file_beside(clients_path));
    if (!read) return {Outcome::unreadable, read.error()};
    if (!*read) return {Outcome::refused, "Το γραφείο δεν έχει κωδική φράση — δεν άλλαξε τίποτα."};
    const auto key = derive_office_key(passphrase, **read);
    if (!key) return {Outcome::refused, "Λάθος κωδική φράση — δεν άλλαξε τίποτα."};
    if (auto kept = remember_office_key((*read)->id(), *key); !kept)
        return {Outcome::unwritable, kept.error()};
    return {};
}

FileUpdate reprotect_office_keys(const std::filesystem::path& clients_path) {
    std::error_code ec;
    if (std::filesystem::exists(clients_path, ec)) {
        // The edit changes no record and refuses nothing; the call is made for the rewriting of
        // the file. If it fails, office.json is not attempted.
        auto registry =
            update_registry(clients_path, [](std::vector<ClientRecord>&) { return std::nullopt; });
        if (!registry) return registry;
    }
    const auto office_path = office_file_beside(clients_path);
    return under_edit_lock(office_path, [&]() -> FileUpdate {
        auto read = read_office_file(office_path);
        if (!read) return {read.code() ? Outcome::unreadable : Outcome::refused, read.error()};
        if (!*read) return {};
        OfficeCredential office = std::move(**read);
        // A key that does not open here ends in success, so success does not prove that
        // office.json was written.
        const auto plain = subscription_key_of(office.subscription_key);
        if (!plain) return {};  // not readable here: stays as it is
        auto stored = KeyProtector(clients_path).stored(*plain);
        if (!stored) return {Outcome::unwritable, stored.error()};
        office.subscription_key = std::move(*stored);
        if (auto saved = save_office_file(office_path, office); !saved)
            return {Outcome::unwritable, saved.error()};
        return {};
    });
}

}  // namespace kivotos::office

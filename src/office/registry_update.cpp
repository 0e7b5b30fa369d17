/*
 * Changes a shared file by running a step while the short lock beside that file is held, and
 * builds the registry's update on it. The step of update_registry reads the records, makes their
 * keys plain for the caller's change, then turns each key back into its stored form before one
 * save at the end. A return before that save leaves the file as it was.
 */
#include "office/registry_update.hpp"

#include <map>

#include "common/strings.hpp"
#include "office/key_protection.hpp"
#include "office/short_lock.hpp"
#include "platform/platform.hpp"

namespace kivotos::office {

std::filesystem::path edit_lock_beside(const std::filesystem::path& file) {
    return file.parent_path() / platform::to_path(EDIT_LOCK_NAME);
}

FileUpdate under_edit_lock(const std::filesystem::path& file, const std::function<FileUpdate()>& step) {
    ShortLock lock(edit_lock_beside(file));
    if (!lock.held()) return {FileUpdate::Outcome::busy, {}};
    return step();
}

FileUpdate update_registry(const std::filesystem::path& clients_path, const RegistryChange& change) {
    return under_edit_lock(clients_path, [&]() -> FileUpdate {
        auto read = read_registry(clients_path);
        if (!read) return {FileUpdate::Outcome::unreadable, read.error()};
        std::vector<ClientRecord> records;
        std::map<std::string, std::string> stored_as;  // plain key -> its text in the file
        for (auto& record : *read) {
            if (trim(record.client_folder_name).empty()) continue;
            // The file's own text is kept under the plain key, not under the row, so it is found
            // again below even when the change renamed or moved the record.
            if (auto plain = subscription_key_of(record.subscription_key)) {
                stored_as[*plain] = record.subscription_key;
                record.subscription_key = *plain;
            }
            records.push_back(std::move(record));
        }
        if (auto refusal = change(records)) return {FileUpdate::Outcome::refused, *refusal};
        const KeyProtector protector(clients_path);
        for (auto& given : records) {
            ClientRecord r{trim(given.client_folder_name), trim(given.afm),        trim(given.aade_user_id),
                           trim(given.subscription_key),   trim(given.start_date), trim(given.output_folder)};
            auto stored = protector.stored(r.subscription_key);
            if (!stored) {
                // A key already in the file stays as it was (re-protected with the office
                // key once this computer has it); only a new one cannot be written.
                const auto before = stored_as.find(r.subscription_key);
                // A key that lay in clear in the file ends the update too, since putting its old
                // text back would write it in clear again.
                if (before == stored_as.end() || !is_protected_key(before->second))
                    return {FileUpdate::Outcome::unwritable, stored.error()};
                stored = before->second;
            }
            r.subscription_key = std::move(*stored);
            given = std::move(r);
        }
        // Reached only once every record has its stored key, so one failing key keeps the whole
        // change out of the file.
        if (auto saved = save_registry(clients_path, records); !saved)
            return {FileUpdate::Outcome::unwritable, saved.error()};
        return {};
    });
}

}  // namespace kivotos::office

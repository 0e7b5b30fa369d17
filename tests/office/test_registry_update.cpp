/*
 * Runs update_registry on a real clients.csv: two forked processes add rows side by side, then one
 * edit refuses and one file cannot be decoded. The edit is a callback that changes the records in
 * place and returns an empty optional to go on, or a text to refuse. The tests then read the file
 * itself, where a lost row or a stray write shows.
 */
#include <gtest/gtest.h>

#include <set>

#include <sys/wait.h>
#include <unistd.h>

#include "office/key_protection.hpp"
#include "office/key_store_fixture.hpp"
#include "office/registry_update.hpp"
#include "support/temp_dir.hpp"

namespace kivotos::office {
namespace {

using Outcome = FileUpdate::Outcome;

class RegistryUpdate : public test::PrivateKeyStore {
protected:
    std::filesystem::path clients() const { return dir_ / "clients.csv"; }
    // A registry that cannot be read gives no records, so the checks on the count of names fail
    // cleanly.
    std::vector<ClientRecord> read() const {
        auto records = read_registry(clients());
        return records ? *records : std::vector<ClientRecord>{};
    }
};

// Two processes, as two computers of an office on one share, each add their clients to
// the registry at the same time: every change of either is in the file at the end.
TEST_F(RegistryUpdate, ConcurrentSavesOfTwoProcessesKeepBothChanges) {
    ASSERT_TRUE(save_registry(clients(), {}));
    constexpr int ROUNDS = 15;
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> children;
    for (const char* computer : {"A", "B"}) {
        const pid_t child = fork();
        if (child == 0) {
            // The read below ends only when no write end is open; the child's own inherited copy
            // would keep it waiting for ever.
            close(go[1]);
            char b;
            (void)!::read(go[0], &b, 1);
            int failures = 0;
            for (int i = 0; i < ROUNDS; ++i) {
                const auto update = update_registry(clients(), [&](std::vector<ClientRecord>& records) {
                    records.push_back({std::string(computer) + "-" + std::to_string(i), "094014201", "u",
                                       "key-" + std::to_string(i), "", ""});
                    return std::optional<std::string>();
                });
                if (!update) ++failures;
            }
            // At most 15 failures, which fits an exit status. _exit also skips the fixture's
            // teardown, which is the parent's to do.
            _exit(failures);
        }
        children.push_back(child);
    }
    close(go[0]);
    close(go[1]);  // both start at once
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::set<std::string> names;
    for (const auto& r : read()) {
        names.insert(r.client_folder_name);
        // Written protected, and readable here.
        EXPECT_TRUE(is_protected_key(r.subscription_key)) << r.client_folder_name;
        // Dropping the two characters of the prefix turns "A-7" into "7", so its key must read
        // back as "key-7".
        EXPECT_EQ(subscription_key_of(r.subscription_key), "key-" + r.client_folder_name.substr(2));
    }
    EXPECT_EQ(names.size(), 2u * ROUNDS);
    EXPECT_FALSE(std::filesystem::exists(edit_lock_beside(clients())));
}

TEST_F(RegistryUpdate, ARefusedOrUnreadableChangeWritesNothing) {
    ASSERT_TRUE(save_registry(clients(), {{"Α", "094014201", "u", "k", "", ""}}));
    const std::string before = test::read_text_file(clients());
    // The records are emptied before the refusal, so writing them anyway would change the file.
    const auto refused = update_registry(clients(), [](std::vector<ClientRecord>& records) {
        records.clear();
        return std::optional<std::string>("όχι");
    });
    EXPECT_EQ(refused.outcome, Outcome::refused);
    EXPECT_EQ(refused.text, "όχι");
    EXPECT_EQ(test::read_text_file(clients()), before);

    test::write_text_file(clients(), "client_folder_name\r\n\xff\r\n");
    const auto unreadable =
        update_registry(clients(), [](std::vector<ClientRecord>&) { return std::optional<std::string>(); });
    EXPECT_EQ(unreadable.outcome, Outcome::unreadable);
    EXPECT_EQ(test::read_text_file(clients()), "client_folder_name\r\n\xff\r\n");
}

}  // namespace
}  // namespace kivotos::office

#include <gtest/gtest.h>

#include "office/key_protection.hpp"
#include "office/key_store_fixture.hpp"
#include "office/office_credential.hpp"
#include "office/office_key.hpp"
#include "office/office_passphrase.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace kivotos::office {
namespace {

namespace fs = std::filesystem;
using Outcome = FileUpdate::Outcome;
using State = OfficePassphrase::State;

const std::string PASSPHRASE = "φράση του γραφείου μας";

class OfficeKey : public test::PrivateKeyStore {
protected:
    fs::path clients() const { return dir_ / "clients.csv"; }
    std::vector<ClientRecord> records() const {
        auto read = read_registry(clients());
        return read ? *read : std::vector<ClientRecord>{};
    }
    // Another user's or computer's local key store, for the rest of the scope.
    std::unique_ptr<test::ScopedEnv> other_store(const char* name) {
        return std::make_unique<test::ScopedEnv>("XDG_DATA_HOME", (keys_ / name).string());
    }
    FileUpdate set(const std::string& passphrase, const std::string& replacing = "") {
        return set_office_passphrase(clients(), passphrase, replacing, smallest_kdf_limits());
    }
};

TEST_F(OfficeKey, TheRightPassphraseGivesTheKeyAWrongOneNothing) {
    auto made = create_office_key(PASSPHRASE, smallest_kdf_limits());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->file.id().size(), 16u);
    ASSERT_TRUE(save_office_key_file(dir_ / "office_key.json", made->file));
    const auto read = read_office_key_file(dir_ / "office_key.json");
    ASSERT_TRUE(read && *read);
    EXPECT_EQ((*read)->id(), made->file.id());
    const auto key = derive_office_key(PASSPHRASE, **read);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->bytes(), made->key.bytes());
    EXPECT_FALSE(derive_office_key("φράση του γραφείου μαs", **read));
    EXPECT_FALSE(derive_office_key("", **read));
    // The file says how to derive the key, never the passphrase or the key.
    const std::string text = test::read_text_file(dir_ / "office_key.json");
    EXPECT_EQ(text.find(PASSPHRASE), std::string::npos);
}

TEST_F(OfficeKey, AFileOutsideTheLimitsIsRefusedUnread) {
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"not JSON", "{"},
        {"another kdf",
         R"({"kdf":"scrypt","salt":"AAAAAAAAAAAAAAAAAAAAAA==","opslimit":3,"memlimit":268435456,"check":"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="})"},
        {"a huge memory",
         R"({"kdf":"argon2id13","salt":"AAAAAAAAAAAAAAAAAAAAAA==","opslimit":3,"memlimit":68719476736,"check":"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="})"},
        {"a short salt",
         R"({"kdf":"argon2id13","salt":"AAAA","opslimit":3,"memlimit":268435456,"check":"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="})"},
    };
    for (const auto& c : cases) {
        test::write_text_file(dir_ / "office_key.json", c.text);
        EXPECT_FALSE(read_office_key_file(dir_ / "office_key.json").ok()) << c.what;
    }
    EXPECT_EQ(office_passphrase(clients()).state, State::unreadable);
}

// The way through the office's computers: set on one, the keys protected with it, read
// on another once given there; a new key on a computer without it cannot be saved.
TEST_F(OfficeKey, SetOnceKeysReadWhereverItIsGiven) {
    ASSERT_TRUE(save_registry(clients(), {{"Α", "094014201", "u", "old-way-key", "", ""}}));
    ASSERT_TRUE(update_registry(clients(), [](auto&) { return std::nullopt; }));
    EXPECT_TRUE(records()[0].subscription_key.starts_with("sbox:"));  // no passphrase: as before
    EXPECT_EQ(office_passphrase(clients()).state, State::none);

    EXPECT_EQ(new_passphrase_refusal("σύντομη", "σύντομη"),
              "Η κωδική φράση θέλει τουλάχιστον 10 χαρακτήρες.");
    EXPECT_TRUE(new_passphrase_refusal(PASSPHRASE, PASSPHRASE + " ").has_value());
    EXPECT_FALSE(new_passphrase_refusal(PASSPHRASE, PASSPHRASE).has_value());

    ASSERT_TRUE(set(PASSPHRASE));
    EXPECT_EQ(office_passphrase(clients()).state, State::known_here);
    // The key protected the old way here is protected with the office key at the next save.
    ASSERT_TRUE(reprotect_office_keys(clients()));
    const std::string sealed = records()[0].subscription_key;
    EXPECT_TRUE(sealed.starts_with("obox:")) << sealed;
    EXPECT_EQ(subscription_key_of(sealed), "old-way-key");
    // A second setting by someone who saw no passphrase is refused.
    EXPECT_EQ(set("μια άλλη φράση γραφείου").outcome, Outcome::refused);

    {
        auto b = other_store("b");
        EXPECT_EQ(office_passphrase(clients()).state, State::unknown_here);
        const auto office_key = read_office_key_file(office_key_file_beside(clients()));
        EXPECT_EQ(key_problem(sealed, *office_key), KeyProblem::no_passphrase);
        // A new client here cannot be saved: its key would be readable nowhere else.
        const auto refused = update_registry(clients(), [](std::vector<ClientRecord>& r) {
            r.push_back({"Β", "094014201", "u", "new-key", "", ""});
            return std::nullopt;
        });
        EXPECT_EQ(refused.outcome, Outcome::unwritable);
        // Any other change keeps the key it cannot read as it is.
        ASSERT_TRUE(update_registry(clients(), [](std::vector<ClientRecord>& r) {
            r[0].start_date = "01/02/2026";
            return std::nullopt;
        }));
        EXPECT_EQ(records()[0].subscription_key, sealed);
        ASSERT_TRUE(enter_office_passphrase(clients(), PASSPHRASE));
        EXPECT_EQ(subscription_key_of(sealed), "old-way-key");
        EXPECT_EQ(office_passphrase(clients()).state, State::known_here);
    }
}

// A forgotten passphrase costs only typing the keys again: a new one is set in its place;
// the keys of the old one are read only where the old one is still known, and a
// computer that knows both protects them with the new one at its next save.
TEST_F(OfficeKey, AForgottenPassphraseIsReplacedKeysTypedAgainOrCarriedOver) {
    ASSERT_TRUE(set(PASSPHRASE));
    const std::string old_id = office_passphrase(clients()).file->id();
    ASSERT_TRUE(save_registry(clients(), {{"Α", "094014201", "u", "key-a", "", ""}}));
    ASSERT_TRUE(reprotect_office_keys(clients()));
    const std::string old_sealed = records()[0].subscription_key;
    {
        auto forgetful = other_store("forgot");
        EXPECT_EQ(set("η καινούργια φράση", "someone-else's-id").outcome, Outcome::refused);
        ASSERT_TRUE(set("η καινούργια φράση", old_id));
        const auto office_key = read_office_key_file(office_key_file_beside(clients()));
        EXPECT_EQ(key_problem(old_sealed, *office_key), KeyProblem::old_passphrase);
        UnreadableKeys unreadable;
        unreadable.add(KeyProblem::old_passphrase, "Α");
        EXPECT_EQ(
            unreadable_keys_text(unreadable),
            "Τα κλειδιά των «Α» προστατεύτηκαν με παλαιότερη κωδική φράση του γραφείου και δεν διαβάζονται "
            "εδώ: παραλείπονται — ξαναδώσε τα κλειδιά τους στη φόρμα κάθε πελάτη.");
    }
    // Back on the first computer, which knows the old one: given the new one, its next
    // save carries the key over.
    EXPECT_EQ(office_passphrase(clients()).state, State::unknown_here);
    ASSERT_TRUE(enter_office_passphrase(clients(), "η καινούργια φράση"));
    ASSERT_TRUE(reprotect_office_keys(clients()));
    const std::string carried = records()[0].subscription_key;
    EXPECT_NE(office_box_id(carried), office_box_id(old_sealed));
    auto forgetful = other_store("forgot");
    EXPECT_EQ(subscription_key_of(carried), "key-a");
}

TEST_F(OfficeKey, TheOfficesOwnKeyIsProtectedTheSameWay) {
    ASSERT_TRUE(save_office_file(dir_ / "office.json", {"office-user", "office-key", "800000002"}));
    ASSERT_TRUE(set(PASSPHRASE));
    ASSERT_TRUE(reprotect_office_keys(clients()));
    const auto stored = read_office_file(dir_ / "office.json");
    ASSERT_TRUE(stored && *stored);
    EXPECT_TRUE((*stored)->subscription_key.starts_with("obox:"));
    EXPECT_EQ(load_office_credential(clients())->subscription_key, "office-key");
}

}  // namespace
}  // namespace kivotos::office

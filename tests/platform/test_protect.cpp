/*
 * These tests seal texts with protect_text and open them again with unprotect_text, against a key
 * file in a fresh folder. The first sealing creates the key, and later calls must use that same
 * file. The remaining cases damage the text, the key or the prefix and expect no value instead of
 * wrong text.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <thread>

#include "platform/helpers.hpp"
#include "platform/platform.hpp"

namespace kivotos::platform {
namespace {

using namespace test_platform;

// Each test gets its own per-user data folder, so its own key file.
class Protection : public ::testing::Test {
protected:
    // Members are built in this order, and xdg reads home's path, so home must stay first.
    // Destruction runs in reverse, so the variable's guard goes before the folder does.
    TempFolder home;
    ScopedEnv xdg{"XDG_DATA_HOME", home.path().string()};
    std::filesystem::path key_file() const { return home.path() / "Kivotos" / "protect.key"; }
};

TEST_F(Protection, RoundTripOfAssortedTexts) {
    // The explicit length 3 keeps the zero byte inside "a\0b", which a plain literal would end at.
    for (std::string plain :
         {std::string("abcdef0123456789abcdef0123456789"), std::string(""), std::string("κλειδί με ελληνικά"),
          std::string("a\0b", 3), std::string(5000, 'x')}) {
        auto sealed = protect_text(plain);
        ASSERT_TRUE(sealed.has_value());
        EXPECT_TRUE(sealed->starts_with("sbox:"));
        EXPECT_TRUE(is_protected_text(*sealed));
        // An empty string is found at position 0 of any text, so this check makes sense only for
        // the others.
        if (!plain.empty()) {
            EXPECT_EQ(sealed->find(plain), std::string::npos);
        }
        EXPECT_EQ(unprotect_text(*sealed), plain);
    }
}

TEST_F(Protection, SameTextGivesDifferentProtectedForms) {
    auto a = protect_text("secret"), b = protect_text("secret");
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
}

TEST_F(Protection, KeyFileIsPrivateEvenUnderAPermissiveUmask) {
    // With a umask of 0, the modes seen below come from the code alone. The umask belongs to the
    // whole process, so it is put back before any assertion can leave the test.
    mode_t old = umask(0);
    auto sealed = protect_text("secret");
    umask(old);
    ASSERT_TRUE(sealed);
    struct stat st {};
    ASSERT_EQ(stat(key_file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
    ASSERT_EQ(stat(key_file().parent_path().c_str(), &st), 0);
    // Only the group and other bits are looked at; the owner's bits are free.
    EXPECT_EQ(st.st_mode & 077, 0u);
    // No work file is left beside the key.
    size_t files = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(key_file().parent_path())) ++files;
    EXPECT_EQ(files, 1u);
}

TEST_F(Protection, DamagedOrForeignTextGivesNothing) {
    auto sealed = protect_text("the subscription key");
    ASSERT_TRUE(sealed);
    std::string flipped = *sealed;
    // Index 10 lies behind the five characters of "sbox:", and the new letter is valid base64 too,
    // so a changed payload has to be noticed and not just a bad character.
    flipped[10] = flipped[10] == 'A' ? 'B' : 'A';
    // Four characters are one base64 group, so the shortened text still has a plausible length.
    std::string truncated = sealed->substr(0, sealed->size() - 4);
    for (const std::string& bad :
         {flipped, truncated, std::string("sbox:"), std::string("sbox:!!!not base64!!!"),
          std::string("sbox:AAAA"), "dpapi:" + sealed->substr(5), sealed->substr(5), *sealed + "AAAA",
          std::string("plain key")})
        EXPECT_EQ(unprotect_text(bad), std::nullopt) << bad;
    EXPECT_EQ(unprotect_text(*sealed), "the subscription key");
}

TEST_F(Protection, AnotherKeyCannotOpenIt) {
    auto sealed = protect_text("secret");
    ASSERT_TRUE(sealed);
    // Another user or computer: another key file.
    std::filesystem::remove(key_file());
    // This creates the new key. Without it, the next line would pass merely because no key exists.
    ASSERT_TRUE(protect_text("x"));
    EXPECT_EQ(unprotect_text(*sealed), std::nullopt);
}

TEST_F(Protection, WithoutAKeyUnprotectingCreatesNone) {
    EXPECT_EQ(unprotect_text("sbox:" + std::string(80, 'A')), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(key_file()));
}

TEST_F(Protection, DamagedKeyFileIsNotReplaced) {
    std::filesystem::create_directories(key_file().parent_path());
    { std::ofstream(key_file()) << "short"; }
    // The file holds 5 bytes and not 32. A fresh key in its place would make every text sealed
    // with the old one unreadable, so sealing has to fail.
    EXPECT_EQ(protect_text("secret"), std::nullopt);
    EXPECT_EQ(read_file(key_file()), "short");
}

// Every thread writes its own slot of a vector sized beforehand, so no lock is needed. Had two
// threads kept different keys, the texts sealed with the one that was not stored would fail to
// open after the join.
TEST_F(Protection, ConcurrentFirstUseAgreesOnOneKey) {
    std::vector<std::optional<std::string>> sealed(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < sealed.size(); ++i)
        threads.emplace_back([&, i] { sealed[i] = protect_text("k" + std::to_string(i)); });
    for (auto& t : threads) t.join();
    for (size_t i = 0; i < sealed.size(); ++i) {
        ASSERT_TRUE(sealed[i]) << i;
        EXPECT_EQ(unprotect_text(*sealed[i]), "k" + std::to_string(i));
    }
}

TEST(ProtectedForm, RecognisedByPrefixOnly) {
    EXPECT_TRUE(is_protected_text("sbox:abc"));
    EXPECT_TRUE(is_protected_text("dpapi:abc"));
    EXPECT_FALSE(is_protected_text("abc"));
    EXPECT_FALSE(is_protected_text(""));
    EXPECT_FALSE(is_protected_text("SBOX:abc"));
    EXPECT_FALSE(is_protected_text(" sbox:abc"));
}

}  // namespace
}  // namespace kivotos::platform

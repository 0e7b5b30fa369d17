#include <gtest/gtest.h>

#include "platform/platform.hpp"

namespace kivotos::platform {
namespace {

TEST(Protection, DpapiRoundTrip) {
    for (std::string plain : {std::string("abcdef0123456789abcdef0123456789"), std::string("κλειδί"),
                              std::string("a\0b", 3), std::string(3000, 'x')}) {
        auto sealed = protect_text(plain);
        ASSERT_TRUE(sealed);
        EXPECT_TRUE(sealed->starts_with("dpapi:"));
        EXPECT_TRUE(is_protected_text(*sealed));
        EXPECT_EQ(sealed->find(plain), std::string::npos);
        EXPECT_EQ(unprotect_text(*sealed), plain);
    }
}

TEST(Protection, DamagedTextFailsCleanly) {
    auto sealed = protect_text("the subscription key");
    ASSERT_TRUE(sealed);
    // A change in the sealed data or its signature at the end of the blob.
    std::string flipped = *sealed;
    size_t at = flipped.size() - 10;
    flipped[at] = flipped[at] == 'A' ? 'B' : 'A';
    for (const std::string& bad : {flipped, sealed->substr(0, sealed->size() - 8), std::string("dpapi:"),
                                   std::string("dpapi:%%%%"), std::string("dpapi:AAAA"),
                                   "sbox:" + sealed->substr(6), sealed->substr(6), std::string("plain key")})
        EXPECT_EQ(unprotect_text(bad), std::nullopt) << bad;
    EXPECT_EQ(unprotect_text(*sealed), "the subscription key");
}

}  // namespace
}  // namespace kivotos::platform

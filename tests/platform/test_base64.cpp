#include <gtest/gtest.h>

#include "platform/base64.hpp"

namespace kivotos::platform::detail {
namespace {

TEST(Base64, KnownVectorsBothWays) {
    struct Case {
        std::string bytes, text;
    };
    for (const Case& c : {Case{"", ""}, Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foo", "Zm9v"},
                          Case{"foob", "Zm9vYg=="}, Case{"fooba", "Zm9vYmE="}, Case{"foobar", "Zm9vYmFy"},
                          Case{std::string("\0\xff\xfe", 3), "AP/+"}}) {
        EXPECT_EQ(base64_encode(c.bytes), c.text);
        EXPECT_EQ(base64_decode(c.text), c.bytes) << c.text;
    }
}

TEST(Base64, AllByteValuesRoundTrip) {
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    for (size_t n = 0; n <= all.size(); n += 37)
        EXPECT_EQ(base64_decode(base64_encode(all.substr(0, n))), all.substr(0, n));
}

TEST(Base64, NonCanonicalTextIsRefused) {
    for (const char* bad : {"Zg", "Zg=", "Zg===", "Z===", "=Zg=", "Zm9v\n", "Zm 9v",
                            "Zm9v!A==", "Zh==", "Zm9=", "Zg==Zg==", "Zm-v"})
        EXPECT_EQ(base64_decode(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace kivotos::platform::detail

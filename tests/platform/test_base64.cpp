#include <gtest/gtest.h>

#include "platform/base64.hpp"

namespace kivotos::platform {
namespace {

TEST(Base64, KnownVectorsBothWays) {
    struct Case {
        std::string bytes, text;
    };
    for (const Case& c : {Case{"", ""}, Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foo", "Zm9v"},
                          Case{"foob", "Zm9vYg=="}, Case{"fooba", "Zm9vYmE="}, Case{"foobar", "Zm9vYmFy"},
                          Case{std::string("\0\xff\xfe", 3), "AP/+"}, Case{"%PDF-1.4", "JVBERi0xLjQ="}}) {
        EXPECT_EQ(base64_encode(c.bytes), c.text);
        EXPECT_EQ(base64_decode(c.text), c.bytes) << c.text;
        EXPECT_EQ(base64_decode(c.text, Base64Text::lenient), c.bytes) << c.text;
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
                            "Zm9v!A==", "Zh==", "Zm9=", "Zg==Zg==", "Zm-v", "JV*E"})
        EXPECT_EQ(base64_decode(bad), std::nullopt) << bad;
}

// Text as providers write it: wrapped lines, blanks, stray padding; what follows the
// padding of the last group is not read.
TEST(Base64, LenientTextSkipsWhatIsNotBase64) {
    struct Case {
        const char* text;
        std::optional<std::string> bytes;
    };
    const Case cases[] = {
        {"Zm9v\r\nYmFy", "foobar"},
        {" Zm 9v Yg== ", "foob"},
        {"Zm9vYg==Zm9v", "foob"},  // the padding ends the data
        {"Zm9v=Yg==", "foob"},     // a stray '=' between whole groups
        {"Zh==", "f"},             // hidden bits are not checked
        {"Zm9vYmE=!", "fooba"},
        {"Zm9vYg", std::nullopt},  // missing padding
        {"Zm9vYmE", std::nullopt},
        {"Zm9vY", std::nullopt},  // one character of a group
        {"Zm=9v", std::nullopt},  // data inside an unfinished padding
        {"*", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(base64_decode(c.text, Base64Text::lenient), c.bytes) << c.text;
}

}  // namespace
}  // namespace kivotos::platform

#include <gtest/gtest.h>

#include <random>

#include "common/utf8.hpp"

namespace kivotos {
namespace {

// The plain check: one well-formed sequence after the other.
bool valid_by_sequences(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = utf8_sequence_length(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// An independent decoder: lead byte, continuation bytes, then the code point's range.
bool decodes(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        int n = b < 0x80                 ? 1
                : b >= 0xC2 && b <= 0xDF ? 2
                : b >= 0xE0 && b <= 0xEF ? 3
                : b >= 0xF0 && b <= 0xF4 ? 4
                                         : 0;
        if (n == 0 || i + static_cast<std::size_t>(n) > s.size()) return false;
        char32_t cp = n == 1 ? b : b & (0x7F >> n);
        for (int k = 1; k < n; ++k) {
            const auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < least[n] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return false;
        i += static_cast<std::size_t>(n);
    }
    return true;
}

TEST(Utf8, WellFormedAndBrokenSequences) {
    struct Case {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"ΕΥΡΕΤΗΡΙΟ.csv", true},
        {"\xF0\x9F\x98\x80", true},              // four bytes
        {"\xEF\xBF\xBD", true},                  // U+FFFD itself
        {"\xC1\xE8\xE7\xED\xDC", false},         // the legacy Greek code page
        {"\xED\xA0\x80", false},                 // an encoded surrogate
        {"\xC0\xAF", false},                     // an overlong form
        {"\xE0\x80\xAF", false},                 // an overlong three-byte form
        {"\xF4\x90\x80\x80", false},             // past U+10FFFF
        {"\xCE", false},                         // cut at the end
        {std::string(15, 'a') + "\xCE", false},  // cut at the end of a sixteen-byte chunk
        {std::string(15, 'a') + "\xCE\x91", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_valid_utf8(c.text), c.valid) << testing::PrintToString(c.text);
        EXPECT_EQ(valid_by_sequences(c.text), c.valid) << testing::PrintToString(c.text);
    }
}

// The fast check (sixteen bytes at a time where it can) against the plain one: random
// texts of whole and broken sequences, cut at every place relative to the chunks.
TEST(Utf8, FastCheckAgreesWithThePlainOne) {
    const char* pieces[] = {"a",
                            "mark;",
                            "Ζ",
                            "ά",
                            "ΕΞΟΔΑ",
                            "€",
                            "😀",
                            " ",
                            "\xCE",
                            "\x80",
                            "\xC0\xAF",
                            "\xE2\x82",
                            "\xED\xA0\x80",
                            "\xF4\x90\x80\x80",
                            "\xFF",
                            "\xC2\xA0"};
    std::mt19937 rng(7);
    int invalid = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        const bool broken = round % 2 == 1;
        const std::size_t good = 8;  // the first eight pieces are whole characters
        for (int n = static_cast<int>(rng() % 40); n > 0; --n) {
            const std::size_t pick = broken && rng() % 8 == 0 ? rng() % std::size(pieces) : rng() % good;
            text += pieces[pick];
        }
        const bool plain = valid_by_sequences(text);
        invalid += plain ? 0 : 1;
        EXPECT_EQ(is_valid_utf8(text), plain) << testing::PrintToString(text);
        EXPECT_EQ(decodes(text), plain) << testing::PrintToString(text);
    }
    EXPECT_GT(invalid, 500);  // both kinds were checked
}

TEST(Utf8, BrokenBytesAreReplacedOneByOne) {
    EXPECT_EQ(utf8_replacing_invalid("a\xFF"
                                     "b\xCE",
                                     "?"),
              "a?b?");
    EXPECT_EQ(utf8_replacing_invalid("\xC0\xAF", "\xEF\xBF\xBD"), "\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(utf8_replacing_invalid("Ζ€😀", "?"), "Ζ€😀");
}

}  // namespace
}  // namespace kivotos

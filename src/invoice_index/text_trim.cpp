#include "invoice_index/text_trim.hpp"

namespace kivotos::index {
namespace {

bool is_ascii_space(unsigned char c) {
    return c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F);
}

bool is_unicode_space(char32_t cp) {
    return cp == 0x85 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 ||
           cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

// Length of the white space character that starts at `s`, or 0.
std::size_t space_at_front(std::string_view s) {
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 < 0x80) return is_ascii_space(b0) ? 1 : 0;
    if (b0 == 0xC2 && s.size() >= 2) return is_unicode_space(static_cast<unsigned char>(s[1])) ? 2 : 0;
    if ((b0 == 0xE1 || b0 == 0xE2 || b0 == 0xE3) && s.size() >= 3) {
        const char32_t cp = ((b0 & 0x0F) << 12) | ((static_cast<unsigned char>(s[1]) & 0x3F) << 6) |
                            (static_cast<unsigned char>(s[2]) & 0x3F);
        return is_unicode_space(cp) ? 3 : 0;
    }
    return 0;
}

// Length of the white space character that ends `s`, or 0.
std::size_t space_at_back(std::string_view s) {
    const auto last = static_cast<unsigned char>(s.back());
    if (last < 0x80) return is_ascii_space(last) ? 1 : 0;
    if (s.size() >= 2 && static_cast<unsigned char>(s[s.size() - 2]) == 0xC2 &&
        space_at_front(s.substr(s.size() - 2)) == 2)
        return 2;
    if (s.size() >= 3 && space_at_front(s.substr(s.size() - 3)) == 3) return 3;
    return 0;
}

}  // namespace

std::string_view trim_ws(std::string_view text) {
    // Most values start and end with a plain visible ASCII character: nothing to trim.
    auto plain = [](char c) {
        return static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x80;
    };
    if (text.empty() || (plain(text.front()) && plain(text.back()))) return text;
    while (!text.empty()) {
        const std::size_t n = space_at_front(text);
        if (n == 0) break;
        text.remove_prefix(n);
    }
    while (!text.empty()) {
        const std::size_t n = space_at_back(text);
        if (n == 0) break;
        text.remove_suffix(n);
    }
    return text;
}

}  // namespace kivotos::index

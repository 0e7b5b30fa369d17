#include "platform/base64.hpp"

#include <array>

namespace kivotos::platform::detail {
namespace {

constexpr std::string_view ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int, 256> make_values() {
    std::array<int, 256> v{};
    for (auto& x : v) x = -1;
    for (size_t i = 0; i < ALPHABET.size(); ++i)
        v[static_cast<unsigned char>(ALPHABET[i])] = static_cast<int>(i);
    return v;
}
constexpr auto VALUES = make_values();

}  // namespace

std::string base64_encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        unsigned n = static_cast<unsigned char>(bytes[i]) << 16 |
                     static_cast<unsigned char>(bytes[i + 1]) << 8 | static_cast<unsigned char>(bytes[i + 2]);
        out += ALPHABET[n >> 18 & 63];
        out += ALPHABET[n >> 12 & 63];
        out += ALPHABET[n >> 6 & 63];
        out += ALPHABET[n & 63];
    }
    size_t rest = bytes.size() - i;
    if (rest > 0) {
        unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += ALPHABET[n >> 18 & 63];
        out += ALPHABET[n >> 12 & 63];
        out += rest == 2 ? ALPHABET[n >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    size_t pad = 0;
    if (!text.empty() && text.back() == '=') pad = text[text.size() - 2] == '=' ? 2 : 1;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        unsigned n = 0;
        for (size_t j = 0; j < 4; ++j) {
            char c = text[i + j];
            int v;
            if (last && j >= 4 - pad) {
                if (c != '=') return std::nullopt;
                v = 0;
            } else {
                v = VALUES[static_cast<unsigned char>(c)];
                if (v < 0) return std::nullopt;
            }
            n = n << 6 | static_cast<unsigned>(v);
        }
        out += static_cast<char>(n >> 16 & 0xFF);
        if (!last || pad < 2) out += static_cast<char>(n >> 8 & 0xFF);
        if (!last || pad < 1) out += static_cast<char>(n & 0xFF);
        // Canonical form: the bits that padding hides must be zero.
        if (last && ((pad == 1 && (n & 0xFF)) || (pad == 2 && (n & 0xFFFF)))) return std::nullopt;
    }
    return out;
}

}  // namespace kivotos::platform::detail

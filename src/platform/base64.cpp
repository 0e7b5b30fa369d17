#include "platform/base64.hpp"

#include <array>

namespace kivotos::platform {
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

int value_of(char c) {
    return VALUES[static_cast<unsigned char>(c)];
}

// The alphabet characters of `text` up to the padding that completes its last group,
// padded again as the canonical form has it; nothing when the groups do not come out
// whole. Padding at a group's border is only a stray '=' and is passed over.
std::optional<std::string> canonical_groups(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t data = 0, pads = 0;
    for (char c : text) {
        if (c == '=') {
            ++pads;
            if ((data % 4 == 2 && pads >= 2) || (data % 4 == 3 && pads >= 1)) break;
            continue;
        }
        if (value_of(c) < 0) continue;
        if (pads > 0 && data % 4 >= 2) return std::nullopt;  // data inside an unfinished padding
        pads = 0;
        out += c;
        ++data;
    }
    switch (data % 4) {
        case 1:
            return std::nullopt;
        case 2:
            if (pads < 2) return std::nullopt;
            out += "==";
            break;
        case 3:
            if (pads < 1) return std::nullopt;
            out += '=';
            break;
        default:
            break;
    }
    return out;
}

// Canonical text without its last check: `hidden_bits_zero` says whether the bits that
// padding hides must be zero.
std::optional<std::string> decode_groups(std::string_view text, bool hidden_bits_zero) {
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
                v = value_of(c);
                if (v < 0) return std::nullopt;
            }
            n = n << 6 | static_cast<unsigned>(v);
        }
        out += static_cast<char>(n >> 16 & 0xFF);
        if (!last || pad < 2) out += static_cast<char>(n >> 8 & 0xFF);
        if (!last || pad < 1) out += static_cast<char>(n & 0xFF);
        if (hidden_bits_zero && last && ((pad == 1 && (n & 0xFF)) || (pad == 2 && (n & 0xFFFF))))
            return std::nullopt;
    }
    return out;
}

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

std::optional<std::string> base64_decode(std::string_view text, Base64Text kind) {
    if (kind == Base64Text::canonical) return decode_groups(text, true);
    const auto groups = canonical_groups(text);
    if (!groups) return std::nullopt;
    return decode_groups(*groups, false);
}

}  // namespace kivotos::platform

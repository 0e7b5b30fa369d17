#include "common/utf8.hpp"

#include <cstdint>
#include <cstring>
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define KIVOTOS_UTF8_SSE2 1
#endif

namespace kivotos {
namespace {

#ifndef KIVOTOS_UTF8_SSE2
constexpr std::uint64_t HIGHS = 0x8080808080808080ULL;

std::uint64_t load_word(const unsigned char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
}
#endif

}  // namespace

std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return 1;
    auto cont = [&](std::size_t k) {
        return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    };
    if (b0 >= 0xC2 && b0 <= 0xDF) return cont(1) ? 2 : 0;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (!cont(1) || !cont(2)) return 0;
        const auto b1 = static_cast<unsigned char>(s[i + 1]);
        if (b0 == 0xE0 && b1 < 0xA0) return 0;  // overlong
        if (b0 == 0xED && b1 > 0x9F) return 0;  // surrogates
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) return 0;
        const auto b1 = static_cast<unsigned char>(s[i + 1]);
        if (b0 == 0xF0 && b1 < 0x90) return 0;
        if (b0 == 0xF4 && b1 > 0x8F) return 0;
        return 4;
    }
    return 0;
}

bool is_valid_utf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
#ifdef KIVOTOS_UTF8_SSE2
    const unsigned char* checked_by_sequence = p;  // below this the slow way is not needed
#endif
    while (p < end) {
#ifdef KIVOTOS_UTF8_SSE2
        // ASCII and two-byte letters (Greek, accented Latin) are nearly all of an index:
        // sixteen bytes at a time, every byte from 0x80 up a lead C2..DF followed by a
        // continuation 80..BF. Anything else is left to the byte-by-byte check.
        if (p >= checked_by_sequence) {
            const __m128i cont_below = _mm_set1_epi8(-64), lead_above = _mm_set1_epi8(-63),
                          lead_below = _mm_set1_epi8(-32);
            unsigned carry = 0;  // the last chunk ended with a lead byte
            while (end - p >= 16) {
                const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                const auto high = static_cast<unsigned>(_mm_movemask_epi8(chunk));
                if ((high | carry) == 0) {
                    p += 16;
                    continue;
                }
                const auto cont = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(cont_below, chunk)));
                const auto lead = static_cast<unsigned>(_mm_movemask_epi8(
                    _mm_and_si128(_mm_cmpgt_epi8(chunk, lead_above), _mm_cmpgt_epi8(lead_below, chunk))));
                if ((lead | cont) != high || cont != (((lead << 1) | carry) & 0xFFFFu)) break;
                carry = lead >> 15;
                p += 16;
            }
            p -= carry;  // a letter cut by the chunk's end is checked below
            checked_by_sequence = p + 16;
        }
#else
        // Runs of ASCII, 32 and then 8 bytes at a time.
        while (end - p >= 32 &&
               ((load_word(p) | load_word(p + 8) | load_word(p + 16) | load_word(p + 24)) & HIGHS) == 0)
            p += 32;
        if (end - p >= 8 && (load_word(p) & HIGHS) == 0) {
            p += 8;
            continue;
        }
#endif
        if (p >= end) break;
        const unsigned char b0 = *p;
        if (b0 < 0x80) {
            ++p;
            continue;
        }
        auto cont = [&](std::ptrdiff_t k) { return end - p > k && (p[k] & 0xC0) == 0x80; };
        if (b0 >= 0xC2 && b0 <= 0xDF) {  // Greek and accented Latin: the common case
            if (!cont(1)) return false;
            p += 2;
            while (end - p >= 2 && p[0] >= 0xC2 && p[0] <= 0xDF && (p[1] & 0xC0) == 0x80) p += 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            if (!cont(1) || !cont(2)) return false;
            if (b0 == 0xE0 && p[1] < 0xA0) return false;
            if (b0 == 0xED && p[1] > 0x9F) return false;
            p += 3;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            if (!cont(1) || !cont(2) || !cont(3)) return false;
            if (b0 == 0xF0 && p[1] < 0x90) return false;
            if (b0 == 0xF4 && p[1] > 0x8F) return false;
            p += 4;
        } else {
            return false;
        }
    }
    return true;
}

std::string utf8_replacing_invalid(std::string_view text, std::string_view replacement) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = utf8_sequence_length(text, i);
        if (n == 0) {
            out += replacement;
            ++i;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::string utf8_on_one_line(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = utf8_sequence_length(text, i);
        if (n == 0) {
            out += '?';
            ++i;
            continue;
        }
        const auto b0 = static_cast<unsigned char>(text[i]);
        const auto b1 = n > 1 ? static_cast<unsigned char>(text[i + 1]) : 0;
        const auto b2 = n > 2 ? static_cast<unsigned char>(text[i + 2]) : 0;
        const bool control = (n == 1 && (b0 < 0x20 || b0 == 0x7F)) || (n == 2 && b0 == 0xC2 && b1 < 0xA0) ||
                             (n == 3 && b0 == 0xE2 && b1 == 0x80 && (b2 == 0xA8 || b2 == 0xA9));
        if (control)
            out += ' ';
        else
            out.append(text.substr(i, n));
        i += n;
    }
    return out;
}

std::string utf8_first_chars(std::string_view text, std::size_t count) {
    std::size_t i = 0;
    for (std::size_t n = 0; i < text.size() && n < count; ++n) {
        ++i;  // past the lead byte, then past its continuation bytes
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    }
    return std::string(text.substr(0, i));
}

}  // namespace kivotos

// Folding works one character at a time from a table: the lower-case mapping is
// context-free apart from the final sigma (which ends as σ anyway), and NFD only
// reorders combining marks, which are all dropped. So the fold of a text is the
// concatenation of the folds of its characters, and the table (filled once from ICU)
// makes searching a hundred thousand rows cheap.
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "invoice_index/fold.hpp"
#include "invoice_index/index.hpp"

namespace kivotos::index {
namespace {

constexpr UChar32 FINAL_SIGMA = 0x03C2;
constexpr UChar32 SIGMA = 0x03C3;

const icu::Normalizer2& nfd() {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status) || n == nullptr) throw std::runtime_error("ICU NFD data is not available");
    return *n;
}

void fold_icu_into(std::string& out, const icu::UnicodeString& text) {
    icu::UnicodeString lower(text);
    lower.toLower(icu::Locale::getRoot());
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString decomposed = nfd().normalize(lower, status);
    if (U_FAILURE(status)) throw std::runtime_error("ICU normalization failed");
    icu::UnicodeString kept;
    for (int32_t i = 0; i < decomposed.length();) {
        UChar32 c = decomposed.char32At(i);
        i += U16_LENGTH(c);
        if (u_getCombiningClass(c) != 0) continue;
        kept.append(c == FINAL_SIGMA ? SIGMA : c);
    }
    kept.toUTF8String(out);
}

// The character needs no work: it is its own fold.
bool folds_to_itself(UChar32 c) {
    if (c == FINAL_SIGMA || u_getCombiningClass(c) != 0) return false;
    if (u_hasBinaryProperty(c, UCHAR_CHANGES_WHEN_LOWERCASED)) return false;
    icu::UnicodeString decomposition;
    return !nfd().getDecomposition(c, decomposition);
}

void fold_code_point_with_icu(std::string& out, UChar32 c) {
    fold_icu_into(out, icu::UnicodeString(c));
}

void append_utf8(std::string& out, UChar32 c) {
    char buffer[4];
    int32_t length = 0;
    U8_APPEND_UNSAFE(buffer, length, c);
    out.append(buffer, static_cast<std::size_t>(length));
}

// Fold of every BMP character: IDENTITY, or (offset into `pool` << 5) | length.
struct FoldTable {
    static constexpr std::uint32_t IDENTITY = 0xFFFFFFFFu;
    std::vector<std::uint32_t> entries;
    std::string pool;

    FoldTable() : entries(0x10000, IDENTITY) {
        std::string folded;
        for (UChar32 c = 0x80; c < 0x10000; ++c) {
            if (U_IS_SURROGATE(c) || folds_to_itself(c)) continue;
            folded.clear();
            fold_code_point_with_icu(folded, c);
            entries[static_cast<std::size_t>(c)] =
                static_cast<std::uint32_t>(pool.size() << 5) | static_cast<std::uint32_t>(folded.size());
            pool += folded;
        }
    }
};

const FoldTable& table() {
    static const FoldTable instance;  // built once, thread-safe
    return instance;
}

}  // namespace

void fold_append(std::string& out, std::string_view text) {
    const FoldTable& t = table();
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        const std::uint8_t b = s[i];
        if (b < 0x80) {
            // A run of ASCII without capitals (digits, dots, lower case) is its own fold.
            int32_t run = i;
            while (run < length && s[run] < 0x80 && !(s[run] >= 'A' && s[run] <= 'Z')) ++run;
            if (run > i) {
                out.append(text.data() + i, static_cast<std::size_t>(run - i));
                i = run;
                continue;
            }
            out += static_cast<char>(b + 32);
            ++i;
            continue;
        }
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) c = 0xFFFD;  // a broken sequence reads as the replacement character
        if (c < 0x10000) {
            const std::uint32_t entry = t.entries[static_cast<std::size_t>(c)];
            if (entry == FoldTable::IDENTITY) {
                if (c == 0xFFFD)
                    append_utf8(out, c);
                else
                    out.append(text.data() + start, static_cast<std::size_t>(i - start));
            } else {
                out.append(t.pool, entry >> 5, entry & 31u);
            }
        } else if (folds_to_itself(c)) {
            append_utf8(out, c);
        } else {
            fold_code_point_with_icu(out, c);
        }
    }
}

std::string fold(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    fold_append(out, text);
    return out;
}

std::string fold_with_icu(std::string_view text) {
    std::string out;
    fold_icu_into(
        out, icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))));
    return out;
}

}  // namespace kivotos::index

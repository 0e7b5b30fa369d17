#pragma once
// The index is a file for spreadsheet users, and its texts come from suppliers: a text
// that a spreadsheet would run as a formula is stored behind a leading apostrophe
// (OWASP's guard against CSV injection) and read back without it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kivotos::index {

// Whether a value of the column is stored behind the guard: it begins with "=", "+",
// "-", "@", a tab or a carriage return, after any apostrophes of its own (so that a
// value which itself begins with an apostrophe is guarded too and survives the read).
// An amount that is a plain number ("-12.50") stays as it is.
bool needs_guard(std::size_t column, std::string_view value);

// The value as stored in the file.
void append_guarded(std::string& out, std::size_t column, std::string_view value);

// The value a stored text stands for: without the guard, if it has one. A text the
// guard was never put on (an index written before it existed) is its own value.
// Inline: every value of every row read passes here.
std::string_view unguarded_slow(std::size_t column, std::string_view stored);
inline std::string_view unguarded(std::size_t column, std::string_view stored) {
    return stored.empty() || stored[0] != '\'' ? stored : unguarded_slow(column, stored);
}

// Whether a stored text is exactly what the writer stores for its value. Inline: a
// merge asks it of every value of the index.
bool guarded_as_written_slow(std::size_t column, std::string_view stored);
inline bool guarded_as_written(std::size_t column, std::string_view stored) {
    // The first bytes that need a look: an apostrophe and the formula characters, as bits
    // of one word (all lie below 64).
    constexpr std::uint64_t LOOK =
        (1ULL << '\'') | (1ULL << '=') | (1ULL << '+') | (1ULL << '-') | (1ULL << '\t') | (1ULL << '\r');
    if (stored.empty()) return true;
    const auto c = static_cast<unsigned char>(stored[0]);
    const bool look = c < 64 ? ((LOOK >> c) & 1) != 0 : c == '@';
    return !look || guarded_as_written_slow(column, stored);
}

}  // namespace kivotos::index

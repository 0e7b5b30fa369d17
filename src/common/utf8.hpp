#pragma once
#include <string>
#include <string_view>

namespace kivotos {

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or code
// points past U+10FFFF). Written for whole index files: ASCII and two-byte letters are
// checked many bytes at a time.
bool is_valid_utf8(std::string_view text);

// Length of the well-formed sequence that starts at text[at], or 0 when none does: the
// same rule, one character at a time.
std::size_t utf8_sequence_length(std::string_view text, std::size_t at);

// The text with every byte that is not part of a well-formed sequence replaced by
// `replacement`, so that what is written or parsed never carries broken encodings.
std::string utf8_replacing_invalid(std::string_view text, std::string_view replacement);

// The same, and on one line: CR, LF and every other control character (C0, DEL, C1,
// the Unicode line and paragraph separators) become blanks. Text from a server
// quoted in a log line can neither break it nor start a line of its own.
std::string utf8_on_one_line(std::string_view text);

// The first `count` characters (code points) of UTF-8 text, never cut inside one.
std::string utf8_first_chars(std::string_view text, std::size_t count);

}  // namespace kivotos

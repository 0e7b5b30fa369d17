#pragma once
#include <string>
#include <string_view>

namespace kivotos {

// True when the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

// The text with every byte that is not part of a well-formed UTF-8 sequence
// replaced by '?', so output never carries broken encodings.
std::string utf8_or_question_marks(std::string_view text);

// The same, and on one line: CR, LF and every other control character (C0, DEL, C1,
// the Unicode line and paragraph separators) become blanks. Text from a server
// quoted in a log line can neither break it nor start a line of its own.
std::string utf8_on_one_line(std::string_view text);

// The first `count` characters (code points) of UTF-8 text, never cut inside one.
std::string utf8_first_chars(std::string_view text, std::size_t count);

}  // namespace kivotos

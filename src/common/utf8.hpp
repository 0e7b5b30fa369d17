#pragma once
#include <string>
#include <string_view>

namespace kivotos {

// True when the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

// The text with every byte that is not part of a well-formed UTF-8 sequence
// replaced by '?', so output never carries broken encodings.
std::string utf8_or_question_marks(std::string_view text);

}  // namespace kivotos

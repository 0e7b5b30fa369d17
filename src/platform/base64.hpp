#pragma once
// Base64 (standard alphabet, with padding): the protected-text forms, the browser's
// binary answers and PDFs that providers wrap in JSON.
#include <optional>
#include <string>
#include <string_view>

namespace kivotos::platform {

std::string base64_encode(std::string_view bytes);

enum class Base64Text {
    // Whole groups of four, padding only at the end, no blanks or line ends, and the
    // bits that the padding hides are zero.
    canonical,
    // As others write it: characters outside the alphabet (line ends, blanks) are
    // skipped, the padding that completes the last group ends the data, and a group
    // that padding leaves unfinished is still refused.
    lenient,
};

// The bytes of `text`, or nothing when it is not Base64 of the given kind.
std::optional<std::string> base64_decode(std::string_view text, Base64Text kind = Base64Text::canonical);

}  // namespace kivotos::platform

#pragma once
// Base64 (standard alphabet, with padding) for the protected-text forms.
#include <optional>
#include <string>
#include <string_view>

namespace kivotos::platform::detail {

std::string base64_encode(std::string_view bytes);
// Nothing unless `text` is canonical Base64: whole groups of four, padding only at the
// end, no blanks or line ends.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace kivotos::platform::detail

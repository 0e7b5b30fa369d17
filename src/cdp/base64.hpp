#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace kivotos::cdp {

// Standard Base64 (the protocol's binary fields) to bytes; nothing when malformed.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace kivotos::cdp

#include "platform/platform.hpp"

namespace kivotos::platform {

std::string system_error_text(const std::error_code& code) {
    // The C library's text (strerror), in the locale's character set; ours is UTF-8.
    std::string text = code.message();
    if (text.ends_with('.')) text.pop_back();
    return text;
}

}  // namespace kivotos::platform

#include "office/key_protection.hpp"

#include "platform/platform.hpp"

namespace kivotos::download {

bool is_protected_key(std::string_view stored) {
    return platform::is_protected_text(stored);
}

std::optional<std::string> subscription_key_of(std::string_view stored) {
    if (platform::is_protected_text(stored)) return platform::unprotect_text(stored);
    return std::string(stored);
}

Result<std::string> stored_key(std::string_view key, const std::filesystem::path&) {
    if (key.empty() || is_protected_key(key)) return std::string(key);
    auto protected_key = platform::protect_text(key);
    if (!protected_key) return Result<std::string>::failure("το κλειδί δεν προστατεύτηκε για αποθήκευση");
    return std::move(*protected_key);
}

}  // namespace kivotos::download

#pragma once
// How a subscription key is kept in clients.csv and office.json: protected, in a text
// form that a reader tells apart from a plain key.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace kivotos::download {

// Whether a stored value is in a protected form.
bool is_protected_key(std::string_view stored);

// The plain key of a stored value: a protected value is unprotected, any other value is
// the key itself. Nothing when a protected value cannot be unprotected here.
std::optional<std::string> subscription_key_of(std::string_view stored);

// The stored form of a key for the registry (or office.json) beside `clients_path`: a
// plain key protected, an empty or already protected one as it is. An error when it
// cannot be protected: then it is never written, rather than written in clear.
Result<std::string> stored_key(std::string_view key, const std::filesystem::path& clients_path);

}  // namespace kivotos::download

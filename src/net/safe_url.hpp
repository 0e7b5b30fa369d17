#pragma once
// Document links are bearer links: log lines only ever show them redacted.
#include <string>
#include <string_view>

namespace kivotos::net {

// scheme://authority + at most 28 characters of the path (then "...") + "?..." when
// there is a query. "<url>" when the text has no authority part.
std::string safe_url(std::string_view url);

// The error text with every address (any scheme, any letter case) replaced by its
// safe_url form, and every path quoted after "url:" cut to 28 characters without its
// query. Final after one pass: safe_err(safe_err(x)) == safe_err(x).
std::string safe_err(std::string_view error_text);

}  // namespace kivotos::net

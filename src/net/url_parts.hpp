#pragma once
// Splitting and resolving addresses (RFC 3986 generic syntax, lenient like a browser's
// address bar: nothing is validated or re-encoded here).
#include <optional>
#include <string>
#include <string_view>

namespace kivotos::net {

struct UrlParts {
    std::string scheme;                    // as written
    std::optional<std::string> authority;  // absent when there is no "//"
    std::string path;
    std::optional<std::string> query;     // without "?"
    std::optional<std::string> fragment;  // without "#"
};

UrlParts split_url(std::string_view url);

// scheme ":" "//" authority path "?" query "#" fragment, each part only when present.
std::string join_url(const UrlParts& parts);

// Resolves a reference (absolute, network-path, root-relative or relative) against a
// base address.
std::string resolve_url(std::string_view base, std::string_view reference);

// The scheme in lower case is http or https.
bool is_http_url(std::string_view url);

// Form-query encoding of one value (space as "+", everything but letters, digits and
// "_.-~" percent-encoded, so "/" becomes %2F).
std::string form_encode(std::string_view value);

}  // namespace kivotos::net

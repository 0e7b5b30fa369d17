#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "net/safe_url.hpp"

namespace {

// Stands for a link's token: a byte the surrounding fuzz text never holds, so any
// copy of it in the output is the token surviving.
constexpr char TOKEN = '\x7f';

bool is_scheme_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
}

bool ends_address(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r') || (c >= 0x1c && c <= 0x1f) || c == '\'' || c == '"' ||
           c == ')' || c == ',';
}

std::string without_token(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != TOKEN) out += c;
    return out;
}

// Builds "<before><scheme>://<rest>?k=<token><after>" or "<before> url: /<rest>?k=<token><after>"
// from the input: its first byte picks the form, the next three split the rest.
std::string with_token_in_query(std::string_view text) {
    if (text.size() < 4) return {};
    const bool quoted_path = (static_cast<unsigned char>(text[0]) & 1) != 0;
    std::string_view rest = text.substr(4);
    auto take = [&](unsigned char wanted) {
        const std::size_t n = std::min<std::size_t>(wanted, rest.size());
        std::string_view piece = rest.substr(0, n);
        rest.remove_prefix(n);
        return without_token(piece);
    };
    std::string before = take(static_cast<unsigned char>(text[1]));
    std::string scheme = take(static_cast<unsigned char>(text[2]) % 12);
    std::string middle = take(static_cast<unsigned char>(text[3]));
    std::string after = without_token(rest);
    // The middle stays one address: nothing in it may end one.
    std::erase_if(middle, [](char c) { return ends_address(c); });
    std::string query = "?k=" + std::string(3, TOKEN);
    if (quoted_path) return before + " url: /" + middle + query + after;
    std::erase_if(scheme, [](char c) { return !is_scheme_char(c); });
    return before + "h" + scheme + "://" + middle + query + after;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string redacted = kivotos::net::safe_err(text);
    kivotos::net::safe_url(text);
    // Redacting twice changes nothing more.
    if (kivotos::net::safe_err(redacted) != redacted) __builtin_trap();
    // A query inside an address, or inside a path quoted after "url:", never survives.
    const std::string planted = with_token_in_query(text);
    if (!planted.empty() && kivotos::net::safe_err(planted).find(TOKEN) != std::string::npos)
        __builtin_trap();
    return 0;
}

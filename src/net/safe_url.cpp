#include "net/safe_url.hpp"

#include "net/url_parts.hpp"

namespace kivotos::net {

namespace {

constexpr std::size_t SHOWN_PATH_CHARS = 28;

bool is_space(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r') || (c >= 0x1c && c <= 0x1f);
}

bool is_letter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_scheme_char(unsigned char c) {
    return is_letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Where a quoted address ends.
bool ends_address(unsigned char c) {
    return is_space(c) || c == '\'' || c == '"' || c == ')' || c == ',';
}

// The first `count` characters (UTF-8 code points) of the text, and whether it was longer.
std::string first_chars(std::string_view text, std::size_t count, bool& cut) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (chars == count) {
            cut = true;
            return std::string(text.substr(0, i));
        }
        ++chars;
    }
    cut = false;
    return std::string(text);
}

std::string shorten_path(std::string_view path) {
    bool cut = false;
    std::string head = first_chars(path, SHOWN_PATH_CHARS, cut);
    return cut ? head + "..." : head;
}

// A path quoted after "url:" (up to the next white space): its query is never shown.
std::string redact_quoted_path(std::string_view quoted) {
    auto question = quoted.find('?');
    std::string out = shorten_path(quoted.substr(0, question));
    if (question != std::string_view::npos) out += "?...";
    return out;
}

}  // namespace

std::string safe_url(std::string_view url) {
    UrlParts parts = split_url(url);
    if (!parts.authority || parts.authority->empty()) return "<url>";
    const std::string& authority = *parts.authority;
    // User information in an address is a credential: only host and port are shown.
    auto at = authority.rfind('@');
    std::string host_port = at == std::string::npos ? authority : authority.substr(at + 1);
    if (host_port.empty()) return "<url>";
    // An unbalanced IPv6 bracket does not parse as an address. Judged on what is
    // shown, so that the shown form redacts to itself.
    auto open = host_port.find('[');
    auto close = host_port.find(']');
    if ((open == std::string::npos) != (close == std::string::npos) ||
        (open != std::string::npos && close < open))
        return "<url>";
    std::string out = parts.scheme + "://" + host_port + shorten_path(parts.path);
    if (parts.query && !parts.query->empty()) out += "?...";
    return out;
}

// One pass from left to right that takes each address, and each path quoted after
// "url:", whole as it goes. Everything it writes in their place redacts to itself and
// keeps the characters that decided where they began and ended, so a second pass finds
// the same pieces and changes nothing: redaction is final after one pass.
std::string safe_err(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (!is_scheme_char(static_cast<unsigned char>(text[i]))) {
            out += text[i++];
            continue;
        }
        // A run of scheme characters: an address when "://" follows it (any scheme,
        // any letter case); its scheme starts at the run's first letter.
        std::size_t run_end = i;
        while (run_end < text.size() && is_scheme_char(static_cast<unsigned char>(text[run_end]))) ++run_end;
        std::size_t scheme = i;
        while (scheme < run_end && !is_letter(static_cast<unsigned char>(text[scheme]))) ++scheme;
        if (scheme < run_end && text.compare(run_end, 3, "://") == 0) {
            std::size_t end = run_end + 3;
            while (end < text.size() && !ends_address(static_cast<unsigned char>(text[end]))) ++end;
            out.append(text, i, scheme - i);
            out += safe_url(text.substr(scheme, end - scheme));
            i = end;
            continue;
        }
        // HTTP client errors quote the request's path after "url:"; the path of a
        // bearer link holds its token.
        if (run_end - i >= 3 && text.compare(run_end - 3, 4, "url:") == 0) {
            std::size_t p = run_end + 1;
            while (p < text.size() && is_space(static_cast<unsigned char>(text[p]))) ++p;
            out.append(text, i, p - i);
            i = p;
            if (i < text.size() && text[i] == '/') {
                std::size_t end = i;
                while (end < text.size() && !is_space(static_cast<unsigned char>(text[end]))) ++end;
                out += redact_quoted_path(text.substr(i, end - i));
                i = end;
            }
            continue;
        }
        out.append(text, i, run_end - i);
        i = run_end;
    }
    return out;
}

}  // namespace kivotos::net

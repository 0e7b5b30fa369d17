#include "download_invoices/pdf/safe_url.hpp"

#include "download_invoices/pdf/url_parts.hpp"

namespace kivotos::pdf {

namespace {

constexpr std::size_t SHOWN_PATH_CHARS = 28;

bool is_space(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r') || (c >= 0x1c && c <= 0x1f);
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

}  // namespace

std::string safe_url(std::string_view url) {
    UrlParts parts = split_url(url);
    if (!parts.authority || parts.authority->empty()) return "<url>";
    const std::string& authority = *parts.authority;
    // An unbalanced IPv6 bracket does not parse as an address.
    auto open = authority.find('[');
    auto close = authority.find(']');
    if ((open == std::string::npos) != (close == std::string::npos) ||
        (open != std::string::npos && close < open))
        return "<url>";
    // User information in an address is a credential: only host and port are shown.
    auto at = authority.rfind('@');
    std::string host_port = at == std::string::npos ? authority : authority.substr(at + 1);
    if (host_port.empty()) return "<url>";
    std::string out = parts.scheme + "://" + host_port + shorten_path(parts.path);
    if (parts.query && !parts.query->empty()) out += "?...";
    return out;
}

std::string safe_err(std::string_view text) {
    // Every full address becomes its redacted form.
    std::string step;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t scheme_len = 0;
        if (text.compare(i, 7, "http://") == 0)
            scheme_len = 7;
        else if (text.compare(i, 8, "https://") == 0)
            scheme_len = 8;
        if (scheme_len == 0) {
            step += text[i++];
            continue;
        }
        std::size_t end = i + scheme_len;
        while (end < text.size()) {
            unsigned char c = static_cast<unsigned char>(text[end]);
            if (is_space(c) || c == '\'' || c == '"' || c == ')' || c == ',') break;
            ++end;
        }
        step += safe_url(text.substr(i, end - i));
        i = end;
    }

    // HTTP client errors quote the request's path after "url:"; the path of a bearer
    // link holds its token.
    std::string out;
    std::size_t at = 0;
    while (at < step.size()) {
        auto found = step.find("url:", at);
        if (found == std::string::npos) {
            out.append(step, at, std::string::npos);
            break;
        }
        std::size_t p = found + 4;
        while (p < step.size() && is_space(static_cast<unsigned char>(step[p]))) ++p;
        out.append(step, at, p - at);
        if (p < step.size() && step[p] == '/') {
            std::size_t end = p;
            while (end < step.size() && !is_space(static_cast<unsigned char>(step[end]))) ++end;
            // The query of a quoted path is a bearer token too: never shown.
            std::string_view quoted = std::string_view(step).substr(p, end - p);
            auto question = quoted.find('?');
            out += shorten_path(quoted.substr(0, question));
            if (question != std::string_view::npos) out += "?...";
            at = end;
        } else {
            at = p;
        }
    }
    return out;
}

}  // namespace kivotos::pdf

/*
 * Takes addresses apart, puts them together again and resolves references against a base, all as
 * plain text work without shared state. split_url is the entry for the rest: resolve_url splits
 * both addresses, picks each part from one or the other, cleans the path with remove_dot_segments
 * and hands the result to join_url. Optional parts keep "absent" apart from "present but empty",
 * and the resolution rules depend on that difference. form_encode stands apart and encodes a
 * single query value.
 */
#include "net/url_parts.hpp"

#include <vector>

#include "common/strings.hpp"

namespace kivotos::net {

namespace {

bool scheme_char(char c, bool first) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    return !first && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.');
}

// RFC 3986 section 5.2.4.
std::string remove_dot_segments(std::string_view path) {
    std::vector<std::string_view> out;
    bool absolute = !path.empty() && path.front() == '/';
    std::size_t pos = absolute ? 1 : 0;
    bool trailing = false;
    // The comparison includes pos == size so that the empty segment after a final slash is kept:
    // "/a/" yields "a" and "", which join back to "/a/".
    while (pos <= path.size()) {
        auto slash = path.find('/', pos);
        std::string_view segment =
            path.substr(pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos);
        bool last = slash == std::string_view::npos;
        if (segment == ".") {
            trailing = last;
        } else if (segment == "..") {
            if (!out.empty()) out.pop_back();
            trailing = last;
        } else {
            out.push_back(segment);
            trailing = false;
        }
        if (last) break;
        pos = slash + 1;
    }
    std::string result = absolute ? "/" : "";
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (i) result += '/';
        result += out[i];
    }
    // A path ending in "." or ".." names a folder, so "/a/b/.." becomes "/a/". The check on the
    // last character keeps "/.." from becoming "//".
    if (trailing && (result.empty() || result.back() != '/')) result += '/';
    return result;
}

}  // namespace

UrlParts split_url(std::string_view url) {
    UrlParts parts;
    std::string_view rest = url;
    // scheme
    std::size_t i = 0;
    while (i < rest.size() && scheme_char(rest[i], i == 0)) ++i;
    // The scan stops at the first character a scheme cannot hold, and only a ":" right there makes
    // a scheme. "a/b:c" therefore has none, while "host:80/x" is read as scheme "host" with path
    // "80/x".
    if (i > 0 && i < rest.size() && rest[i] == ':') {
        parts.scheme = std::string(rest.substr(0, i));
        rest.remove_prefix(i + 1);
    }
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        auto end = rest.find_first_of("/?#");
        parts.authority = std::string(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    }
    // The fragment is cut off before the query is looked for, because a "?" after "#" belongs to
    // the fragment: "p#a?b" has no query.
    auto hash = rest.find('#');
    if (hash != std::string_view::npos) {
        parts.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    auto question = rest.find('?');
    if (question != std::string_view::npos) {
        parts.query = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    parts.path = std::string(rest);
    return parts;
}

std::string join_url(const UrlParts& parts) {
    std::string url;
    if (!parts.scheme.empty()) url += parts.scheme + ":";
    if (parts.authority) url += "//" + *parts.authority;
    url += parts.path;
    // Tests presence, not content, so a bare trailing "?" or "#" survives a split and join.
    if (parts.query) url += "?" + *parts.query;
    if (parts.fragment) url += "#" + *parts.fragment;
    return url;
}

std::string resolve_url(std::string_view base_text, std::string_view reference) {
    UrlParts ref = split_url(reference);
    UrlParts base = split_url(base_text);
    UrlParts target;
    // A reference with its own scheme is complete, and nothing of the base is used.
    if (!ref.scheme.empty()) {
        target = ref;
        target.path = remove_dot_segments(ref.path);
    } else {
        target.scheme = base.scheme;
        if (ref.authority) {
            target.authority = ref.authority;
            target.path = remove_dot_segments(ref.path);
            target.query = ref.query;
        } else {
            target.authority = base.authority;
            if (ref.path.empty()) {
                target.path = base.path;
                target.query = ref.query ? ref.query : base.query;
            } else {
                if (ref.path.front() == '/') {
                    target.path = remove_dot_segments(ref.path);
                } else {
                    std::string merged;
                    if (base.authority && base.path.empty()) {
                        merged = "/" + ref.path;
                    } else {
                        auto slash = base.path.rfind('/');
                        merged =
                            (slash == std::string::npos ? std::string() : base.path.substr(0, slash + 1)) +
                            ref.path;
                    }
                    target.path = remove_dot_segments(merged);
                }
                target.query = ref.query;
            }
        }
        target.fragment = ref.fragment;
    }
    return join_url(target);
}

bool is_http_url(std::string_view url) {
    UrlParts parts = split_url(url);
    return (iequals_ascii(parts.scheme, "http") || iequals_ascii(parts.scheme, "https")) && parts.authority &&
           !parts.authority->empty();
}

std::string form_encode(std::string_view value) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Reading bytes as unsigned keeps c >> 4 within 0 to 15 for non-ASCII text too. A literal "+"
    // becomes %2B, so it stays distinct from an encoded space.
    for (unsigned char c : value) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
            c == '.' || c == '-' || c == '~') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace kivotos::net

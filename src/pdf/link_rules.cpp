/*
 * Works out PDF or print-page addresses from an invoice link by text rules alone; no request is
 * made here. Two rules need only the link: one appends "/pdf", the other takes a document id out
 * of the path. The other three first require the link's host to be in the matching list of the
 * settings, then scan the page text for a fixed marker and resolve what they find on the link's
 * own site. An absent result means that the rule does not apply. The overloads without settings
 * pass net::host_settings() on to the full versions.
 */
#include "pdf/link_rules.hpp"

#include "common/strings.hpp"
#include "net/url_parts.hpp"
#include "pdf/pdf_from_json.hpp"

namespace kivotos::pdf {

namespace {

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_alnum(char c) {
    return is_alpha(c) || is_digit(c);
}
// The range '\t' to '\r' covers tab, line feed, vertical tab, form feed and carriage return.
// Negative char values fall outside it, so no cast is needed as it would be with std::isspace.
bool is_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// A root-relative reference resolved on the link's site: its scheme and authority, the
// given path and query.
std::string on_site(std::string_view link, std::string_view root_relative) {
    return net::resolve_url(link, root_relative);
}

// "/fd/" + at least 20 hex digits + ":" + digits + optional "/", the whole path.
std::optional<std::string> fd_shape_id(std::string_view path) {
    if (path.substr(0, 4) != "/fd/") return std::nullopt;
    std::size_t i = 4;
    while (i < path.size() && is_hex(path[i])) ++i;
    // i - 4 is the number of hex digits read: 20 pass, 19 do not.
    if (i - 4 < 20) return std::nullopt;
    std::string id(path.substr(4, i - 4));
    if (i >= path.size() || path[i] != ':') return std::nullopt;
    std::size_t digits = ++i;
    while (i < path.size() && is_digit(path[i])) ++i;
    if (i == digits) return std::nullopt;
    if (i < path.size() && path[i] == '/') ++i;
    // Anything left over rejects the path: 20 hex digits followed by ":12/" match, but ":12/x"
    // stops at the "x" and gives nothing.
    if (i != path.size()) return std::nullopt;
    return id;
}

// "/fd/" followed by one or more characters up to "/", ":", "?" or "#", anywhere.
std::optional<std::string> fd_any_id(std::string_view path) {
    // An empty id moves the search on by one character, so overlapping matches count:
    // "/fd//fd/abc" fails at 0, matches again at 4 and gives "abc".
    for (auto at = path.find("/fd/"); at != std::string_view::npos; at = path.find("/fd/", at + 1)) {
        std::size_t start = at + 4;
        std::size_t end = path.find_first_of("/:?#", start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) return std::string(path.substr(start, end - start));
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> official_pdf_url(std::string_view link) {
    if (link.empty()) return std::nullopt;
    std::size_t end = link.size();
    while (end > 0 && link[end - 1] == '/') --end;
    std::string_view base = link.substr(0, end);
    if (base.size() >= 4) {
        // Compared after the slashes are gone and without regard to case, so ".../PDF/" is also
        // left alone.
        if (iequals_ascii(base.substr(base.size() - 4), "/pdf")) return std::nullopt;
    }
    // White space around the link is not part of the address.
    return trim(base) + "/pdf";
}

bool is_epsilon_host(std::string_view host, const net::HostSettings& settings) {
    return net::host_under_suffix(host, settings.epsilon_host_suffix);
}
bool is_epsilon_host(std::string_view host) {
    return is_epsilon_host(host, net::host_settings());
}

std::optional<std::string> epsilon_pdf_url(std::string_view link, const net::HostSettings& settings) {
    std::string host = net::url_host(link);
    std::string path = net::split_url(link).path;
    // On an Epsilon host any "/fd/" id will do. On other hosts the path is the only evidence, so
    // it must have the complete strict shape.
    std::optional<std::string> id = is_epsilon_host(host, settings) ? fd_any_id(path) : fd_shape_id(path);
    if (!id) return std::nullopt;
    return on_site(link, std::string(EPSILON_GETFILE_PATH) + *id);
}
std::optional<std::string> epsilon_pdf_url(std::string_view link) {
    return epsilon_pdf_url(link, net::host_settings());
}

std::optional<std::string> entersoft_pdf_url(std::string_view link, std::string_view page,
                                             const net::HostSettings& settings) {
    if (!net::host_in(net::url_host(link), settings.entersoft_hosts)) return std::nullopt;
    constexpr std::string_view prefix = "href=\"/api/DownloadPDFFile";
    for (auto at = page.find(prefix); at != std::string_view::npos; at = page.find(prefix, at + 1)) {
        // href=" is six characters long, so path_start lands on the "/" of "/api" and the path is
        // kept whole.
        std::size_t path_start = at + 6;  // after href="
        std::size_t rest = at + prefix.size();
        std::size_t quote = page.find('"', rest);
        // With no quote after this point no later match can exist either, since the marker itself
        // contains one.
        if (quote == std::string_view::npos) return std::nullopt;
        // Attribute text is HTML-escaped: "?a=1&amp;b=2" must become "?a=1&b=2" before it is
        // requested. A bare path with nothing after it is skipped.
        if (quote > rest) return on_site(link, html_unescape(page.substr(path_start, quote - path_start)));
    }
    return std::nullopt;
}
std::optional<std::string> entersoft_pdf_url(std::string_view link, std::string_view page) {
    return entersoft_pdf_url(link, page, net::host_settings());
}

std::optional<std::string> pegasus_pdf_url(std::string_view link, std::string_view page,
                                           const net::HostSettings& settings) {
    if (!net::host_in(net::url_host(link), settings.pegasus_hosts)) return std::nullopt;
    constexpr std::string_view call = "invoice_print_pdf(";
    // Reads the two quoted arguments by hand: ( 'Ab12' , 'el' ) gives auth_code=Ab12 and lang=el.
    // A call that does not fit, such as a definition with plain parameter names, is passed over
    // and the search goes on.
    for (auto at = page.find(call); at != std::string_view::npos; at = page.find(call, at + 1)) {
        std::size_t i = at + call.size();
        auto skip_space = [&] {
            while (i < page.size() && is_space(page[i])) ++i;
        };
        skip_space();
        if (i >= page.size() || page[i] != '\'') continue;
        // Only letters and digits are accepted, so the code can go into the query without
        // percent-encoding.
        std::size_t code_start = ++i;
        while (i < page.size() && is_alnum(page[i])) ++i;
        if (i == code_start || i >= page.size() || page[i] != '\'') continue;
        std::string code(page.substr(code_start, i - code_start));
        ++i;
        skip_space();
        if (i >= page.size() || page[i] != ',') continue;
        ++i;
        skip_space();
        // A quoted two-letter language takes four characters; this keeps page[i + 3] inside the
        // text.
        if (i + 4 > page.size()) continue;
        if (page[i] != '\'' || !is_alpha(page[i + 1]) || !is_alpha(page[i + 2]) || page[i + 3] != '\'')
            continue;
        std::string lang(page.substr(i + 1, 2));
        return on_site(link, std::string(PEGASUS_PDF_PATH) + "?auth_code=" + code + "&lang=" + lang);
    }
    return std::nullopt;
}
std::optional<std::string> pegasus_pdf_url(std::string_view link, std::string_view page) {
    return pegasus_pdf_url(link, page, net::host_settings());
}

std::optional<std::string> eskap_print_url(std::string_view link, std::string_view page,
                                           const net::HostSettings& settings) {
    if (!net::host_in(net::url_host(link), settings.eskap_hosts)) return std::nullopt;
    constexpr std::string_view target = "/invoice_print.php?";
    for (auto at = page.find(target); at != std::string_view::npos; at = page.find(target, at + 1)) {
        if (at == 0 || (page[at - 1] != '\'' && page[at - 1] != '"')) continue;
        std::size_t rest = at + target.size();
        std::size_t quote = page.find_first_of("'\"", rest);
        if (quote == std::string_view::npos) return std::nullopt;
        if (quote > rest) return on_site(link, html_unescape(page.substr(at, quote - at)));
    }
    return std::nullopt;
}
std::optional<std::string> eskap_print_url(std::string_view link, std::string_view page) {
    return eskap_print_url(link, page, net::host_settings());
}

}  // namespace kivotos::pdf

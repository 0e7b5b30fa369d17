/*
 * Supplies the service addresses and host names, and the tests that compare a host with them.
 * host_settings starts from the compiled-in values and replaces each field whose environment
 * variable is present. The comparisons are exact and case-sensitive, so they depend on both sides
 * being lower case already: url_host and the host overrides see to that.
 */
#include "net/host_settings.hpp"

#include <optional>
#include <string>

#include "common/strings.hpp"
#include "net/url_parts.hpp"
#include "platform/platform.hpp"

namespace kivotos::net {

namespace {

// Comma-separated host names, trimmed and in lower case, empty ones dropped.
std::vector<std::string> host_list(std::string_view text) {
    std::vector<std::string> hosts = split_trimmed(text, ',');
    for (auto& host : hosts) host = to_lower_ascii(host);
    return hosts;
}

std::optional<std::string> env(const char* name) {
    return platform::environment_value(name);
}

}  // namespace

HostSettings default_host_settings() {
    // These values are used as written, so a host added here must be in lower case to match what
    // url_host returns.
    HostSettings s;
    s.mydata_prod = "https://mydatapi.aade.gr/myDATA";
    s.mydata_dev = "https://mydataapidev.aade.gr";
    s.aade_host_suffix = "aade.gr";
    s.epsilon_host_suffix = "epsilondigital.gr";
    s.entersoft_hosts = {"einvoice.entersoft.gr", "www.einvoice.entersoft.gr"};
    s.pegasus_hosts = {"einvoice.pegasus.gr"};
    s.eskap_hosts = {"eskap.gr", "www.eskap.gr"};
    s.paced_hosts = {"einvoice.entersoft.gr", "epsilondigital.gr", "pegasus.gr", "eskap.gr"};
    s.megasoft_host = "einvoice.megasoft.gr";
    s.challenge_host = "challenges.cloudflare.com";
    return s;
}

HostSettings host_settings() {
    HostSettings s = default_host_settings();
    // The base addresses are trimmed but keep their case, since a path such as /myDATA is
    // case-sensitive.
    if (auto v = env("KIVOTOS_MYDATA_PROD")) s.mydata_prod = trim(*v);
    if (auto v = env("KIVOTOS_MYDATA_DEV")) s.mydata_dev = trim(*v);
    // A value of blanks only becomes an empty suffix, which host_under_suffix matches with no
    // host, so no credentials are sent.
    if (auto v = env("KIVOTOS_AADE_HOST_SUFFIX")) s.aade_host_suffix = to_lower_ascii(trim(*v));
    if (auto v = env("KIVOTOS_EPSILON_HOST_SUFFIX")) s.epsilon_host_suffix = to_lower_ascii(trim(*v));
    // A list replaces the default list as a whole; it does not add to it.
    if (auto v = env("KIVOTOS_ENTERSOFT_HOSTS")) s.entersoft_hosts = host_list(*v);
    if (auto v = env("KIVOTOS_PEGASUS_HOSTS")) s.pegasus_hosts = host_list(*v);
    if (auto v = env("KIVOTOS_ESKAP_HOSTS")) s.eskap_hosts = host_list(*v);
    if (auto v = env("KIVOTOS_PACED_HOSTS")) s.paced_hosts = host_list(*v);
    if (auto v = env("KIVOTOS_MEGASOFT_HOST")) s.megasoft_host = to_lower_ascii(trim(*v));
    if (auto v = env("KIVOTOS_CHALLENGE_HOST")) s.challenge_host = to_lower_ascii(trim(*v));
    return s;
}

std::string url_host(std::string_view url) {
    UrlParts parts = split_url(url);
    if (!parts.authority) return {};
    std::string_view authority = *parts.authority;
    // User information ends at the last '@', so an earlier one inside it does not shift the start
    // of the host.
    auto at = authority.rfind('@');
    if (at != std::string_view::npos) authority.remove_prefix(at + 1);
    // A bracketed IPv6 host holds colons itself, so it is handled before the port is cut off:
    // "[::1]:8080" gives "::1". Without a closing bracket there is no host.
    if (!authority.empty() && authority.front() == '[') {
        auto close = authority.find(']');
        if (close == std::string_view::npos) return {};
        return to_lower_ascii(authority.substr(1, close - 1));
    }
    auto colon = authority.find(':');
    return to_lower_ascii(authority.substr(0, colon));
}

bool host_under_suffix(std::string_view host, std::string_view suffix) {
    if (host.empty() || suffix.empty()) return false;
    if (host == suffix) return true;
    // The length test keeps the subtractions from wrapping below zero. For "aade.gr",
    // "api.aade.gr" has 11 characters against 7 and a dot at index 3, so it matches; "myaade.gr"
    // has a 'y' at index 1 and does not.
    return host.size() > suffix.size() && host.substr(host.size() - suffix.size()) == suffix &&
           host[host.size() - suffix.size() - 1] == '.';
}

bool host_in(std::string_view host, const std::vector<std::string>& hosts) {
    if (host.empty()) return false;
    for (const auto& candidate : hosts)
        if (host == candidate) return true;
    return false;
}

bool host_under_any(std::string_view host, const std::vector<std::string>& domains) {
    for (const auto& domain : domains)
        if (host_under_suffix(host, domain)) return true;
    return false;
}

}  // namespace kivotos::net

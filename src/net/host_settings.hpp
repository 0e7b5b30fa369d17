#pragma once
// Network settings: compiled-in real hosts, each overridable by an environment
// variable so that tests, the demo and the benchmarks can point at kivotos-sim.
#include <string>
#include <string_view>
#include <vector>

namespace kivotos::net {

struct HostSettings {
    std::string mydata_prod;                   // KIVOTOS_MYDATA_PROD
    std::string mydata_dev;                    // KIVOTOS_MYDATA_DEV
    std::string aade_host_suffix;              // KIVOTOS_AADE_HOST_SUFFIX
    std::string epsilon_host_suffix;           // KIVOTOS_EPSILON_HOST_SUFFIX
    std::vector<std::string> entersoft_hosts;  // KIVOTOS_ENTERSOFT_HOSTS (comma-separated)
    std::vector<std::string> pegasus_hosts;    // KIVOTOS_PEGASUS_HOSTS
    std::vector<std::string> eskap_hosts;      // KIVOTOS_ESKAP_HOSTS
    std::vector<std::string> paced_hosts;      // KIVOTOS_PACED_HOSTS
    std::string megasoft_host;                 // KIVOTOS_MEGASOFT_HOST
    std::string challenge_host;                // KIVOTOS_CHALLENGE_HOST
};

// The compiled-in defaults, without looking at the environment.
HostSettings default_host_settings();

// The defaults with the environment's overrides applied. Read afresh on every call
// (cheap), so a test that sets a variable sees it at once. Hosts are lower-cased.
HostSettings host_settings();

// The host form used by every host test: the host part of an address in lower case,
// without port or user information; empty when the address has none.
std::string url_host(std::string_view url);

// The host equals `suffix` or ends with "." followed by it (never bare letters).
bool host_under_suffix(std::string_view host, std::string_view suffix);

// The host equals one of `hosts` exactly.
bool host_in(std::string_view host, const std::vector<std::string>& hosts);

// The host equals one of `domains` or is a sub-host of one of them.
bool host_under_any(std::string_view host, const std::vector<std::string>& domains);

}  // namespace kivotos::net

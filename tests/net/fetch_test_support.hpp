#pragma once
// Shared pieces of the fetch tests: host settings for the simulator and a log catcher.
#include <string>
#include <vector>

#include "common/output.hpp"
#include "net/guarded_fetch.hpp"
#include "support/log_lines.hpp"

namespace kivotos::test {

inline net::HostSettings sim_hosts() {
    net::HostSettings s = net::default_host_settings();
    s.aade_host_suffix = "aade.localhost";
    s.epsilon_host_suffix = "epsilon.localhost";
    s.entersoft_hosts = {"entersoft.localhost", "www.entersoft.localhost"};
    s.pegasus_hosts = {"pegasus.localhost"};
    s.eskap_hosts = {"eskap.localhost", "www.eskap.localhost"};
    s.paced_hosts = {"entersoft.localhost", "paced.localhost"};
    return s;
}

}  // namespace kivotos::test

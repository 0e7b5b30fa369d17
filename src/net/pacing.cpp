// Spacing out the documents of providers that rate-limit: per host under its full name,
// on the monotonic clock.
#include "net/fetch_session_impl.hpp"

namespace kivotos::net {

bool FetchSession::is_paced(const std::string& host) const {
    return host_under_any(host, impl_->settings.paced_hosts);
}

void FetchSession::pace(const std::string& host) {
    if (!is_paced(host)) return;
    auto now = impl_->hooks.monotonic_now();
    auto last = impl_->last_starts.find(host);
    if (last != impl_->last_starts.end()) {
        auto due =
            last->second + std::chrono::duration_cast<std::chrono::steady_clock::duration>(PACE_SECONDS);
        if (due > now) {
            impl_->hooks.sleep(due - now);
            now = impl_->hooks.monotonic_now();
        }
    }
    impl_->last_starts[host] = now;
}

}  // namespace kivotos::net

/*
 * Sends the session's GET requests and decides for each address whether the credentials go along.
 * get_with_creds follows redirects itself, with the client's own following switched off, because
 * the host has to be tested again before every request. plain_get passes no credentials and may
 * leave redirects to the client. Both use the one HttpClient and the default time limits kept in
 * Impl.
 */
#include "net/guarded_fetch.hpp"

#include <thread>

#include "common/output.hpp"
#include "common/strings.hpp"
#include "net/fetch_session_impl.hpp"
#include "net/url_parts.hpp"
#include "platform/platform.hpp"

namespace kivotos::net {

namespace {

// Fills only the hooks left empty, so a test can replace one clock and keep the other defaults.
FetchHooks with_defaults(FetchHooks hooks) {
    if (!hooks.monotonic_now) hooks.monotonic_now = [] { return std::chrono::steady_clock::now(); };
    if (!hooks.sleep)
        hooks.sleep = [](std::chrono::steady_clock::duration d) { std::this_thread::sleep_for(d); };
    if (!hooks.wall_now) hooks.wall_now = [] { return std::chrono::system_clock::now(); };
    if (!hooks.local_address)
        hooks.local_address = [](const std::string& host) { return platform::local_ipv4_towards(host); };
    return hooks;
}

}  // namespace

std::optional<std::string> Response::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (iequals_ascii(key, name)) return value;
    return std::nullopt;
}

std::string Response::content_type() const {
    return header("Content-Type").value_or(std::string());
}

Credentials auth_headers_for(std::string_view url, const Credentials& credentials,
                             std::string_view aade_suffix) {
    if (host_under_suffix(url_host(url), aade_suffix)) return credentials;
    return {};
}

Credentials auth_headers_for(std::string_view url, const Credentials& credentials) {
    // Reads the environment on each call, whereas a session passes the suffix it stored when it
    // was built.
    return auth_headers_for(url, credentials, host_settings().aade_host_suffix);
}

FetchSession::FetchSession(FetchHooks hooks, HostSettings settings) : impl_(std::make_unique<Impl>()) {
    impl_->hooks = with_defaults(std::move(hooks));
    impl_->settings = std::move(settings);
}

// Defined here, where Impl is a complete type; the unique_ptr could not delete it from the header.
FetchSession::~FetchSession() = default;

const HostSettings& FetchSession::settings() const {
    return impl_->settings;
}

void FetchSession::set_cooldown_path(std::optional<std::filesystem::path> path) {
    impl_->cooldown_path = std::move(path);
    // What was read belongs to the former path and must not be taken for the new file's content.
    impl_->cooldown_cache.reset();
}

FetchResult FetchSession::plain_get(const std::string& url, const RequestOptions& options,
                                    bool follow_redirects) {
    return impl_->http.get(url, {}, options, options.timeouts.value_or(impl_->hooks.timeouts),
                           follow_redirects);
}

FetchResult FetchSession::get_with_creds(const std::string& url, const Credentials& credentials,
                                         const RequestOptions& options) {
    const Timeouts timeouts = options.timeouts.value_or(impl_->hooks.timeouts);
    const std::string& suffix = impl_->settings.aade_host_suffix;
    std::string current = url;
    // hop counts the redirects followed so far. With a limit of 5, hops 0 to 5 send at most six
    // requests, and the sixth answer is returned even if it redirects again, so a caller can
    // receive a 3xx status with ok() true.
    for (int hop = 0;; ++hop) {
        FetchResult result = impl_->http.get(current, auth_headers_for(current, credentials, suffix), options,
                                             timeouts, false);
        if (!result.ok()) return result;
        const Response& response = *result.response;
        auto location = response.header("Location");
        if (response.status < 300 || response.status > 399 || !location) return result;
        if (hop == MAX_REDIRECTS) {
            log(LineKind::warn, "  ΠΡΟΣΟΧΗ: πάνω από " + std::to_string(MAX_REDIRECTS) +
                                    " ανακατευθύνσεις από " + safe_url(current) + " - σταμάτησε εδώ.");
            return result;
        }
        // A relative Location is resolved against the address that sent it, not the one the caller
        // asked for.
        std::string next = resolve_url(current, *location);
        // This only logs. The credentials are held back by the test at the top of the next turn,
        // which also sends them again if a later hop returns to a host under the suffix.
        if (!credentials.empty() && auth_headers_for(next, credentials, suffix).empty())
            log("  Ανακατεύθυνση εκτός ΑΑΔΕ προς " + safe_url(next) +
                " - ακολουθείται ΧΩΡΙΣ τα κλειδιά του πελάτη.");
        current = std::move(next);
    }
}

}  // namespace kivotos::net

#pragma once
// Every request a worker sends: the credential allow-list with manual redirects, host
// admission, the circuit breaker, pacing and the cooldown file, all held by the one
// FetchSession of a run.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/host_settings.hpp"
#include "net/safe_url.hpp"

namespace kivotos::net {

// Header name -> value; built by the caller from the client record
// (aade-user-id, Ocp-Apim-Subscription-Key). Never logged.
using Credentials = std::map<std::string, std::string>;

// Query parameters in the order they are sent.
using QueryParams = std::vector<std::pair<std::string, std::string>>;

inline constexpr int MAX_REDIRECTS = 5;
inline constexpr int BREAKER_TRIP_AFTER = 3;
inline constexpr int COOLDOWN_MINUTES = 30;
inline constexpr std::string_view COOLDOWN_FILE = ".kivotos_cooldown.json";
inline constexpr std::chrono::milliseconds PACE_SECONDS{1500};
// Redirects a plain GET follows on its own.
inline constexpr long PLAIN_GET_MAX_REDIRECTS = 10;
// Bodies are read into memory; past this the request fails instead of exhausting it.
inline constexpr std::size_t MAX_BODY_BYTES = 256u * 1024u * 1024u;

struct Timeouts {
    std::chrono::milliseconds connect{10000};
    std::chrono::milliseconds read{60000};  // each wait for data, not the whole transfer
};

struct RequestOptions {
    QueryParams query;                 // appended on every hop
    std::optional<Timeouts> timeouts;  // absent: the session's
    std::size_t max_body = MAX_BODY_BYTES;
};

struct Response {
    long status = 0;
    std::vector<std::pair<std::string, std::string>> headers;  // as received (final hop)
    std::string body;
    std::string url;  // the address that gave this response

    // First header of that name, compared without regard to case.
    std::optional<std::string> header(std::string_view name) const;
    // Content-Type or empty.
    std::string content_type() const;
};

enum class RequestErrorKind {
    connection_failure,  // name resolution, refused/reset connection, TLS, connect timeout
    read_timeout,        // no data for the read time limit
    too_large,           // the body passed RequestOptions::max_body (the same answer will again)
    other,               // malformed address, refused scheme, ...
};

struct RequestError {
    RequestErrorKind kind = RequestErrorKind::other;
    std::string text;  // names the address; log it only through safe_err
};

// A response or a request error.
struct FetchResult {
    std::optional<Response> response;
    RequestError error;  // meaningful only without a response

    bool ok() const { return response.has_value(); }
    bool connection_failed() const { return !ok() && error.kind == RequestErrorKind::connection_failure; }
};

// What tests control: clocks, sleeping, the local-address lookup, time limits.
struct FetchHooks {
    std::function<std::chrono::steady_clock::time_point()> monotonic_now;              // default steady_clock
    std::function<void(std::chrono::steady_clock::duration)> sleep;                    // default sleep_for
    std::function<std::chrono::system_clock::time_point()> wall_now;                   // local time of pauses
    std::function<std::optional<std::string>(const std::string& host)> local_address;  // default platform
    Timeouts timeouts;
};

// The credentials unchanged when the address's host is the AADE suffix or a sub-host of
// it, else an empty map.
Credentials auth_headers_for(std::string_view url, const Credentials& credentials,
                             std::string_view aade_suffix);
Credentials auth_headers_for(std::string_view url, const Credentials& credentials);

// The run-wide fetch state: one per worker process, on the main thread only. Its
// requests are guarded_fetch.cpp's, the breaker and the cooldown file's members
// breaker.cpp's, the pacing pacing.cpp's; the state behind them is fetch_session_impl.hpp.
class FetchSession {
public:
    explicit FetchSession(FetchHooks hooks = {}, HostSettings settings = host_settings());
    ~FetchSession();
    FetchSession(const FetchSession&) = delete;
    FetchSession& operator=(const FetchSession&) = delete;

    const HostSettings& settings() const;

    // Where the cooldown file lives; without it pauses are neither recorded nor honoured.
    void set_cooldown_path(std::optional<std::filesystem::path> path);

    // One GET without credential headers. Redirects are followed by the HTTP client
    // when asked (http/https targets only).
    FetchResult plain_get(const std::string& url, const RequestOptions& options = {},
                          bool follow_redirects = true);

    // The guarded fetch: manual redirects, the credentials re-checked at every hop,
    // at most MAX_REDIRECTS redirects followed.
    FetchResult get_with_creds(const std::string& url, const Credentials& credentials,
                               const RequestOptions& options = {});

    // Host admission: false for a tripped or paused host (counted for the summary).
    bool admit(const std::string& host);
    // Waits until the host may be contacted (paced hosts only).
    void pace(const std::string& host);
    // Breaker reports for the host of a document's link.
    void report_answer(const std::string& host);
    void report_connection_failure(const std::string& host);

    // End of the host's pause as local "YYYY-MM-DDTHH:MM:SS", or absent.
    std::optional<std::string> host_cooldown_until(const std::string& host);
    // Records a pause of COOLDOWN_MINUTES; absent without a cooldown location.
    std::optional<std::string> note_host_blocked(const std::string& host);
    // "host|local IPv4" (or "host|?"), worked out once per host.
    std::string cooldown_key(const std::string& host);

    // Logs the run's skip summary (nothing when nothing was skipped).
    void breaker_summary();

    // Read-outs for tests and callers.
    bool is_tripped(const std::string& host) const;
    int failure_count(const std::string& host) const;
    int skipped_count(const std::string& host) const;
    bool is_paced(const std::string& host) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

inline FetchResult get_with_creds(FetchSession& session, const std::string& url,
                                  const Credentials& credentials, const RequestOptions& options = {}) {
    return session.get_with_creds(url, credentials, options);
}

inline void breaker_summary(FetchSession& session) {
    session.breaker_summary();
}

}  // namespace kivotos::net

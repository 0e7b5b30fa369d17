/*
 * Performs a GET through libcurl and turns the outcome into a FetchResult. HttpClient::get checks
 * the address and headers, sets up a reused handle and runs the transfer, while libcurl calls back
 * into four functions that share one Transfer on get's stack. Those callbacks collect the headers
 * and body and can stop the transfer. libcurl then reports only a general code, so they leave a
 * flag that get examines before the code itself.
 */
#include "net/http_client.hpp"

#include <chrono>

#include "net/curl_library.hpp"
#include "net/safe_url.hpp"
#include "net/url_parts.hpp"

namespace kivotos::net {

namespace {

constexpr const char* USER_AGENT = "Mozilla/5.0 (compatible; Kivotos)";

// Made anew for each request, so no flag, count or partial body carries over to the next one.
struct Transfer {
    Response response;
    std::size_t max_body = 0;
    bool too_large = false;
    // "No data for the read limit": measured from the connection (or the last data).
    std::chrono::steady_clock::time_point last_data;
    // No real byte count is -1, so the first progress call after connecting counts as movement and
    // sets the starting values.
    curl_off_t last_down = -1, last_up = -1;
    bool connected = false;
    std::chrono::milliseconds read_limit{0};
    bool read_timed_out = false;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::size_t bytes = size * count;
    // Tested before appending, so the body never grows past the limit. With a limit of 10 and 8
    // bytes held, 2 more are accepted and 3 are not. Returning fewer bytes than were offered makes
    // libcurl end the transfer.
    if (t->response.body.size() + bytes > t->max_body) {
        t->too_large = true;
        return 0;
    }
    t->response.body.append(data, bytes);
    return bytes;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::size_t bytes = size * count;
    std::string_view line(data, bytes);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    if (line.rfind("HTTP/", 0) == 0) {
        t->response.headers.clear();  // a new response (after a redirect or 100 Continue)
        return bytes;
    }
    auto colon = line.find(':');
    // Skips the blank line that closes the headers and anything without a name. The full length is
    // still returned, because a shorter one would stop the transfer.
    if (colon == std::string_view::npos || colon == 0) return bytes;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    t->response.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    return bytes;
}

// Called once a connection is established or reused, before each request is sent:
// from here on the read limit governs (before, the connect limit does).
int on_connected(void* user, char*, char*, int, int) {
    auto* t = static_cast<Transfer*>(user);
    t->connected = true;
    t->last_data = std::chrono::steady_clock::now();
    return CURL_PREREQFUNC_OK;
}

// libcurl calls this during the transfer, about once a second even when nothing moves, which is
// how a stall is noticed. Any non-zero return ends the transfer.
int on_progress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto* t = static_cast<Transfer*>(user);
    auto now = std::chrono::steady_clock::now();
    if (!t->connected) return 0;
    if (dlnow != t->last_down || ulnow != t->last_up) {
        t->last_down = dlnow;
        t->last_up = ulnow;
        t->last_data = now;
        return 0;
    }
    // Only silence counts, not the total time. With a limit of 60000 ms and the last byte at
    // second 10, the first call after second 70 stops the transfer, while a slow answer that sends
    // something every 50 seconds may go on.
    if (now - t->last_data > t->read_limit) {
        t->read_timed_out = true;
        return 1;
    }
    return 0;
}

// Decides what FetchResult::connection_failed() reports. The first group also covers connections
// that break off after the request was sent, such as CURLE_RECV_ERROR. Codes that say nothing
// about the connection, such as too many redirects or a malformed address, fall to the default.
RequestErrorKind kind_of(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
        case CURLE_OPERATION_TIMEDOUT:  // only the connect limit is set on the handle
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
            return RequestErrorKind::connection_failure;
        default:
            return RequestErrorKind::other;
    }
}

// The response stays empty, which is what makes ok() false. The address goes through
// address_for_error here, so no caller has to do it.
FetchResult failure(RequestErrorKind kind, const std::string& message, std::string_view url) {
    FetchResult result;
    result.error.kind = kind;
    result.error.text = message + " - url: " + address_for_error(url);
    return result;
}

}  // namespace

std::string url_with_query(const std::string& url, const QueryParams& query) {
    std::string base = url;
    auto hash = base.find('#');
    // The fragment must go first: parameters added behind a '#' would become part of it and never
    // reach the server.
    if (hash != std::string::npos) base.resize(hash);
    if (query.empty()) return base;
    std::string encoded;
    for (const auto& [name, value] : query) {
        if (!encoded.empty()) encoded += '&';
        encoded += form_encode(name) + "=" + form_encode(value);
    }
    auto question = base.find('?');
    if (question == std::string::npos) return base + "?" + encoded;
    // With y=2 to add, "/p" becomes "/p?y=2", "/p?" becomes "/p?y=2" and "/p?x=1" becomes
    // "/p?x=1&y=2".
    if (question + 1 == base.size() || base.back() == '&') return base + encoded;
    return base + "&" + encoded;
}

std::string address_for_error(std::string_view url) {
    static const char* hex = "0123456789ABCDEF";
    std::string whole;
    // The unsigned type matters: as signed values, bytes above 0x7f would be negative and pass the
    // <= 0x20 test. A space, 0x20, is written as the digits at 2 and 0, "%20", so safe_url
    // receives one unbroken word.
    for (unsigned char c : url) {
        bool breaks = c <= 0x20 || c == 0x7f || c == '"' || c == '\'' || c == ')' || c == ',';
        if (breaks) {
            whole += '%';
            whole += hex[c >> 4];
            whole += hex[c & 15];
        } else {
            whole += static_cast<char>(c);
        }
    }
    return safe_url(whole);
}

// The handle is made at the first request, so that a client that never fetches never
// opens libcurl.
HttpClient::HttpClient() = default;

HttpClient::~HttpClient() {
    // A handle exists only after get has loaded libcurl, so this call never starts a load during
    // destruction.
    if (handle_) curl_library().easy_cleanup(static_cast<CURL*>(handle_));
}

FetchResult HttpClient::get(const std::string& url, const std::map<std::string, std::string>& headers,
                            const RequestOptions& options, const Timeouts& timeouts, bool follow_redirects) {
    // The query is added before the checks, so they judge the address that is really sent.
    const std::string target = url_with_query(url, options.query);
    if (!is_http_url(target))
        return failure(RequestErrorKind::other, "Refused: only http and https addresses are requested",
                       target);
    // Each header is sent as "name: value" on a line of its own, so a line break would begin
    // another header and a colon in the name would move the point where the value starts.
    for (const auto& [name, value] : headers) {
        if (name.find_first_of("\r\n:") != std::string::npos ||
            value.find_first_of("\r\n") != std::string::npos)
            return failure(RequestErrorKind::other, "Refused: a request header holds a line break", target);
    }
    const CurlLibrary& lib = curl_library();
    if (!handle_) handle_ = lib.easy_init();
    CURL* curl = static_cast<CURL*>(handle_);
    if (!curl) return failure(RequestErrorKind::other, "HTTP client could not be initialised", target);

    // Reset keeps the connection cache, so connections stay alive across requests.
    lib.easy_reset(curl);
    Transfer transfer;
    transfer.max_body = options.max_body;
    transfer.read_limit = timeouts.read;
    char error_buffer[CURL_ERROR_SIZE] = {0};

    curl_slist* header_list = nullptr;
    // slist_append copies the text, so the temporary string may go at once. The list itself is not
    // copied by the handle and must last until easy_perform returns.
    for (const auto& [name, value] : headers)
        header_list = lib.slist_append(header_list, (name + ": " + value).c_str());

    lib.easy_setopt(curl, CURLOPT_URL, target.c_str());
    // easy_setopt is variadic and converts nothing: numeric options need a real long, hence 1L and
    // the casts, and the _LARGE option needs a curl_off_t.
    lib.easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    lib.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // is_http_url saw only the first address; this holds followed redirects to the same two
    // schemes.
    lib.easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    lib.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, follow_redirects ? 1L : 0L);
    lib.easy_setopt(curl, CURLOPT_MAXREDIRS, PLAIN_GET_MAX_REDIRECTS);
    lib.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts.connect.count()));
    lib.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Progress calls are off by default, and without them on_progress would not run and the read
    // limit would have no effect.
    lib.easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    lib.easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
    lib.easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    lib.easy_setopt(curl, CURLOPT_PREREQFUNCTION, on_connected);
    lib.easy_setopt(curl, CURLOPT_PREREQDATA, &transfer);
    lib.easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    lib.easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    lib.easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    lib.easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    // Lets libcurl give up early when the server announces a larger length; on_body covers answers
    // that announce none.
    lib.easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_body));
    lib.easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
    lib.easy_setopt(curl, CURLOPT_USERAGENT, USER_AGENT);
    if (header_list) lib.easy_setopt(curl, CURLOPT_HTTPHEADER, header_list);

    CURLcode code = lib.easy_perform(curl);
    lib.slist_free_all(header_list);
    // The handle outlives this call but error_buffer does not, so the pointer is taken back before
    // returning.
    lib.easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);

    if (code != CURLE_OK) {
        // The flags come before kind_of, which would turn a stop requested by a callback into
        // RequestErrorKind::other.
        if (transfer.read_timed_out)
            return failure(RequestErrorKind::read_timeout,
                           "Read timed out (no data for " + std::to_string(timeouts.read.count()) + " ms)",
                           target);
        if (transfer.too_large || code == CURLE_FILESIZE_EXCEEDED)
            return failure(RequestErrorKind::too_large,
                           "Response body larger than " + std::to_string(options.max_body) + " bytes",
                           target);
        std::string message = lib.easy_strerror(code);
        if (error_buffer[0]) message += std::string(" (") + error_buffer + ")";
        return failure(kind_of(code), message, target);
    }

    // Any HTTP status counts as success here: a 404 or 500 comes back as a response, and judging
    // it is left to the caller.
    long status = 0;
    lib.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    char* effective = nullptr;
    lib.easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective);
    transfer.response.status = status;
    // After followed redirects this is the last address. libcurl owns the string, so it is copied
    // before the handle is used again.
    transfer.response.url = effective ? effective : target;
    FetchResult result;
    result.response = std::move(transfer.response);
    return result;
}

}  // namespace kivotos::net

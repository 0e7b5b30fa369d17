#pragma once
// One reused libcurl easy handle: single GET requests with our time limits, body cap
// and protocol restrictions. Redirects are followed only when asked.
#include <string>

#include "net/guarded_fetch.hpp"

namespace kivotos::net {

class HttpClient {
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    FetchResult get(const std::string& url, const std::map<std::string, std::string>& headers,
                    const RequestOptions& options, const Timeouts& timeouts, bool follow_redirects);

private:
    void* handle_ = nullptr;  // CURL*, made at the first request
};

// The address with the query parameters appended (before any fragment, which is dropped).
std::string url_with_query(const std::string& url, const QueryParams& query);

// The address as an error text quotes it: redacted by safe_url whatever its scheme
// (a refused "ftp:" link or a malformed one holds a token as much as a web link),
// after percent-encoding what would end an address (white space, quotes, ")" and ","),
// so that the redaction covers the whole of it.
std::string address_for_error(std::string_view url);

}  // namespace kivotos::net

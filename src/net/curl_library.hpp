#pragma once
// libcurl, opened at the first request instead of at start-up: a worker that ends
// early (or a run with nothing to fetch) never pays for loading it and the TLS
// libraries behind it.
#include <curl/curl.h>

namespace kivotos::net {

struct CurlLibrary {
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_reset) easy_reset;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_perform) easy_perform;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
};

// Opened and globally initialised once per process. Throws std::runtime_error naming
// the library when it cannot be opened: an installation without it cannot fetch anything.
const CurlLibrary& curl_library();

}  // namespace kivotos::net

/*
 * Loads libcurl at run time and hands out a table of its functions. The first successful call of
 * curl_library opens the library, resolves every name, runs the global initialisation and keeps
 * the table for the rest of the process. A library or symbol that cannot be found throws, so
 * callers never receive a half-filled table.
 */
#include "net/curl_library.hpp"

#include <stdexcept>
#include <string>

#include "platform/platform.hpp"

#ifndef KIVOTOS_CURL_LIBRARY_FILE
#error "the build names libcurl's file (KIVOTOS_CURL_LIBRARY_FILE)"
#endif

namespace kivotos::net {
namespace {

// The pointer type is taken from the variable passed in, which is declared from curl.h's own
// prototype, so the cast always matches the header's signature.
template <typename Function>
void resolve(platform::LibraryHandle library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(platform::library_symbol(library, name));
    if (!function)
        throw std::runtime_error(std::string("libcurl (") + KIVOTOS_CURL_LIBRARY_FILE + ") has no " + name);
}

CurlLibrary open_curl() {
    std::string error;
    const auto library = platform::open_library(KIVOTOS_CURL_LIBRARY_FILE, &error);
    if (!library) throw std::runtime_error("libcurl could not be loaded: " + error);
    CurlLibrary curl{};
    decltype(&::curl_global_init) global_init = nullptr;
    resolve(*library, "curl_global_init", global_init);
    resolve(*library, "curl_easy_init", curl.easy_init);
    resolve(*library, "curl_easy_cleanup", curl.easy_cleanup);
    resolve(*library, "curl_easy_reset", curl.easy_reset);
    resolve(*library, "curl_easy_setopt", curl.easy_setopt);
    resolve(*library, "curl_easy_perform", curl.easy_perform);
    resolve(*library, "curl_easy_getinfo", curl.easy_getinfo);
    resolve(*library, "curl_easy_strerror", curl.easy_strerror);
    resolve(*library, "curl_slist_append", curl.slist_append);
    resolve(*library, "curl_slist_free_all", curl.slist_free_all);
    // Must run before the first easy_init, hence here, before the table is handed out.
    global_init(CURL_GLOBAL_DEFAULT);
    return curl;
}

}  // namespace

const CurlLibrary& curl_library() {
    // A failed open throws out of the initialisation, so the next call tries again.
    static const CurlLibrary curl = open_curl();
    return curl;
}

}  // namespace kivotos::net

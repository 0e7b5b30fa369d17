#pragma once
// One page of myDATA's RequestDocs: the request (its answer is read by page_parser.hpp),
// and the credential headers that every request to myDATA carries.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "mydata/page_parser.hpp"
#include "net/guarded_fetch.hpp"

namespace kivotos::mydata {

// The base addresses (ending in /myDATA) from the settings; `env` is "prod" or "dev".
std::string mydata_base_url(std::string_view env);
std::string mydata_base_url(std::string_view env, const net::HostSettings& settings);

// The headers of myDATA's credentials (aade-user-id, Ocp-Apim-Subscription-Key), built
// here alone; the guarded fetch sends them only to the tax authority's hosts.
net::Credentials credential_headers(std::string_view user_id, std::string_view subscription_key);

// What one page asks for besides the credentials.
struct PageRequest {
    std::string mark = "0";                                          // documents above it; empty means 0
    std::optional<ContinuationToken> token;                          // the previous page's
    std::optional<std::pair<std::string, std::string>> date_window;  // dd/MM/yyyy, from and to
    std::string entity_vat_number;                                   // a client the office reads
};

// Sends one RequestDocs-style request through the guarded fetch: the dates only as a
// pair, the token's halves and the entity only when not empty. No status is judged here;
// request errors come back in the result.
net::FetchResult fetch_page(net::FetchSession& session, const std::string& base_url,
                            const std::string& operation, const net::Credentials& credentials,
                            const PageRequest& request);

// The request's query parameters in sending order (exposed for tests).
net::QueryParams page_query(const PageRequest& request);

}  // namespace kivotos::mydata

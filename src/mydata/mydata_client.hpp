#pragma once
// One page of myDATA's RequestDocs: the request (its answer is read by page_parser.hpp).
#include <optional>
#include <string>
#include <string_view>

#include "mydata/page_parser.hpp"
#include "net/guarded_fetch.hpp"

namespace kivotos::mydata {

// The base addresses (ending in /myDATA) from the settings; `env` is "prod" or "dev".
std::string mydata_base_url(std::string_view env);
std::string mydata_base_url(std::string_view env, const net::HostSettings& settings);

// Sends one RequestDocs-style request through the guarded fetch. `mark` empty means 0;
// dates are dd/MM/yyyy and sent only as a pair; token halves only when not empty;
// `entity_vat_number` (a client served through the office) only when not empty.
// No status is judged here; request errors come back in the result.
net::FetchResult fetch_page(net::FetchSession& session, const std::string& base_url,
                            const std::string& operation, const std::string& user_id,
                            const std::string& subscription_key, const std::string& mark,
                            const std::optional<std::string>& next_partition_key = std::nullopt,
                            const std::optional<std::string>& next_row_key = std::nullopt,
                            const std::optional<std::string>& date_from = std::nullopt,
                            const std::optional<std::string>& date_to = std::nullopt,
                            const std::string& entity_vat_number = {});

// The request's query parameters in sending order (exposed for tests).
net::QueryParams page_query(const std::string& mark, const std::optional<std::string>& next_partition_key,
                            const std::optional<std::string>& next_row_key,
                            const std::optional<std::string>& date_from,
                            const std::optional<std::string>& date_to,
                            const std::string& entity_vat_number = {});

}  // namespace kivotos::mydata

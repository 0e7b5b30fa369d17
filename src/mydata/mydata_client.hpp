#pragma once
// One page of myDATA's RequestDocs: the request and the reading of its XML answer.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "mydata/xml_fields.hpp"
#include "net/guarded_fetch.hpp"

namespace kivotos::mydata {

// The base addresses (ending in /myDATA) from the settings; `env` is "prod" or "dev".
std::string mydata_base_url(std::string_view env);
std::string mydata_base_url(std::string_view env, const net::HostSettings& settings);

struct ContinuationToken {
    std::string next_partition_key;
    std::string next_row_key;
};

struct ParsedDoc {
    std::string mark;        // numeric MARK, or "unknown_<ms>" when the document has none
    pugi::xml_node element;  // the <invoice> element, alive as long as its page's doc
    std::string issue_date;  // YYYY-MM-DD as given, or empty
};

struct ParsedPage {
    std::shared_ptr<pugi::xml_document> doc;  // owns every element of `docs`
    std::vector<ParsedDoc> docs;
    std::optional<ContinuationToken> token;
};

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

// Documents (every element named invoice, in document order) and the continuation
// token. A body that is not XML logs a warning and gives an empty page. A body wrapped
// as escaped text in a WCF <string> element is read as the XML it contains.
ParsedPage parse_page(std::string_view body);

}  // namespace kivotos::mydata

#include "mydata/mydata_client.hpp"

namespace kivotos::mydata {

std::string mydata_base_url(std::string_view env, const net::HostSettings& settings) {
    return env == "dev" ? settings.mydata_dev : settings.mydata_prod;
}

std::string mydata_base_url(std::string_view env) {
    return mydata_base_url(env, net::host_settings());
}

net::QueryParams page_query(const std::string& mark, const std::optional<std::string>& next_partition_key,
                            const std::optional<std::string>& next_row_key,
                            const std::optional<std::string>& date_from,
                            const std::optional<std::string>& date_to, const std::string& entity_vat_number) {
    net::QueryParams query;
    query.emplace_back("mark", mark.empty() ? std::string("0") : mark);
    // myDATA reads a lone dateFrom as a single day, so the dates go as a pair or not at all.
    if (date_from && date_to && !date_from->empty() && !date_to->empty()) {
        query.emplace_back("dateFrom", *date_from);
        query.emplace_back("dateTo", *date_to);
    }
    if (next_partition_key && !next_partition_key->empty())
        query.emplace_back("nextPartitionKey", *next_partition_key);
    if (next_row_key && !next_row_key->empty()) query.emplace_back("nextRowKey", *next_row_key);
    // The office reads a client that authorised it by naming the client's ΑΦΜ.
    if (!entity_vat_number.empty()) query.emplace_back("entityVatNumber", entity_vat_number);
    return query;
}

net::FetchResult fetch_page(net::FetchSession& session, const std::string& base_url,
                            const std::string& operation, const std::string& user_id,
                            const std::string& subscription_key, const std::string& mark,
                            const std::optional<std::string>& next_partition_key,
                            const std::optional<std::string>& next_row_key,
                            const std::optional<std::string>& date_from,
                            const std::optional<std::string>& date_to, const std::string& entity_vat_number) {
    net::Credentials credentials{{"aade-user-id", user_id}, {"Ocp-Apim-Subscription-Key", subscription_key}};
    net::RequestOptions options;
    options.query = page_query(mark, next_partition_key, next_row_key, date_from, date_to, entity_vat_number);
    return session.get_with_creds(base_url + "/" + operation, credentials, options);
}

}  // namespace kivotos::mydata

#include "mydata/mydata_client.hpp"

namespace kivotos::mydata {

std::string mydata_base_url(std::string_view env, const net::HostSettings& settings) {
    return env == "dev" ? settings.mydata_dev : settings.mydata_prod;
}

std::string mydata_base_url(std::string_view env) {
    return mydata_base_url(env, net::host_settings());
}

net::Credentials credential_headers(std::string_view user_id, std::string_view subscription_key) {
    return {{"aade-user-id", std::string(user_id)},
            {"Ocp-Apim-Subscription-Key", std::string(subscription_key)}};
}

net::QueryParams page_query(const PageRequest& request) {
    net::QueryParams query;
    query.emplace_back("mark", request.mark.empty() ? std::string("0") : request.mark);
    // myDATA reads a lone dateFrom as a single day, so the dates go as a pair or not at all.
    if (const auto& dates = request.date_window; dates && !dates->first.empty() && !dates->second.empty()) {
        query.emplace_back("dateFrom", dates->first);
        query.emplace_back("dateTo", dates->second);
    }
    if (const auto& token = request.token) {
        if (!token->next_partition_key.empty())
            query.emplace_back("nextPartitionKey", token->next_partition_key);
        if (!token->next_row_key.empty()) query.emplace_back("nextRowKey", token->next_row_key);
    }
    // The office reads a client that authorised it by naming the client's ΑΦΜ.
    if (!request.entity_vat_number.empty()) query.emplace_back("entityVatNumber", request.entity_vat_number);
    return query;
}

net::FetchResult fetch_page(net::FetchSession& session, const std::string& base_url,
                            const std::string& operation, const net::Credentials& credentials,
                            const PageRequest& request) {
    net::RequestOptions options;
    options.query = page_query(request);
    return session.get_with_creds(base_url + "/" + operation, credentials, options);
}

}  // namespace kivotos::mydata

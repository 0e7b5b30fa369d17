#include "download_invoices/listing.hpp"

namespace kivotos::download {

Listing read_listing(net::FetchSession& session, const ListingRequest& request, const ListingRules& rules,
                     const BeforePage& before_page) {
    Listing out;
    mydata::PageRequest page_request = request.first;
    while (out.page_count < rules.max_pages) {
        ++out.page_count;
        if (before_page) before_page(out.page_count, page_request.token.has_value());
        net::FetchResult result = mydata::fetch_page(session, request.base_url, request.operation,
                                                     request.credentials, page_request);
        if (!result.ok()) {
            out.stop = ReadStop::network;
            out.error = std::move(result.error.text);
            break;
        }
        const long status = result.response->status;
        const ReadStop stop =
            status == 429                    ? ReadStop::rate_limited
            : status == 401 || status == 403 ? ReadStop::refused
            : status != 200                  ? ReadStop::http_error
            : rules.garbled_body_stops && result.response->body.find('<') == std::string::npos
                ? ReadStop::garbled
                : ReadStop::none;
        if (stop != ReadStop::none) {
            out.stop = stop;
            out.answer = std::move(result.response);
            break;
        }
        mydata::ParsedPage page = mydata::parse_page(result.response->body);
        if (page.docs.empty() && rules.empty_page_ends) break;
        out.pages.push_back(page.doc);
        for (auto& d : page.docs) out.docs.push_back(std::move(d));
        if (!page.token) break;
        page_request.token = std::move(page.token);
        if (out.page_count >= rules.max_pages) out.capped = true;
    }
    return out;
}

}  // namespace kivotos::download

#pragma once
// The page loop over myDATA's answers, the one both workers run: pages asked one after
// the other with the previous page's continuation token, up to a page cap, until the
// list ends or an answer stops it. What is said about each page and about a stop is the
// caller's.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "download_invoices/client_outcome.hpp"
#include "mydata/mydata_client.hpp"

namespace kivotos::download {

struct ListingRequest {
    std::string base_url;  // ends in /myDATA
    std::string operation;
    net::Credentials credentials;
    mydata::PageRequest first;  // the mark, dates and entity of every page; the token is the loop's
};

struct ListingRules {
    int max_pages = 0;
    // The daily pass's: a page without any document is the end of the list; and a body
    // without any '<' stops the reading as garbled. The period's month reads on while a
    // page carries a token, and hands any body to the page reader.
    bool empty_page_ends = true;
    bool garbled_body_stops = true;
};

// Before every request: the page's number (from 1) and whether a continuation token goes
// with it. The caller's pause, line and event.
using BeforePage = std::function<void(int page, bool continuation)>;

struct Listing {
    std::vector<std::shared_ptr<pugi::xml_document>> pages;  // own the elements of `docs`
    std::vector<mydata::ParsedDoc> docs;                     // in the order received
    int page_count = 0;
    bool capped = false;                  // stopped at the page cap while myDATA had more pages
    ReadStop stop = ReadStop::none;       // why the reading ended early, when it did
    std::optional<net::Response> answer;  // the answer that stopped it (not for a network stop)
    std::string error;                    // the request's error text, for a network stop
    bool fully_read() const { return stop == ReadStop::none; }
    long http_status() const { return answer ? answer->status : 0; }
};

Listing read_listing(net::FetchSession& session, const ListingRequest& request, const ListingRules& rules,
                     const BeforePage& before_page);

}  // namespace kivotos::download

#pragma once
// The scenario a simulator plays: generic routes plus the myDATA player.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kivotos::sim {

// One answer: status, headers, body (already resolved from its source), delay.
struct Answer {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string body_file;  // read at answer time when set
    int delay_ms = 0;
};

struct Route {
    std::string host;         // empty: any
    std::string path;         // exact, or
    std::string path_prefix;  // prefix; both empty: any
    std::string path_suffix;  // and, when set, the path must end with it
    std::string method;       // empty: any
    std::map<std::string, std::string> query;
    std::vector<Answer> answers;  // one, or a sequence (last repeats)
};

// A provider document's PDF and structured forms, answered at its link followed by
// "/pdf", "/EN16931" and "/myDATA" (README: "E-invoice forms").
struct EinvoiceSite {
    std::string host;
    std::string path;                     // the link's path
    std::map<std::string, Answer> forms;  // "/pdf", "/EN16931", "/myDATA" -> its answer
};

struct MydataDoc {
    std::string mark;
    unsigned long long mark_number = 0;
    std::string issue_date;
    std::string xml;  // the <invoice> element
};

struct MydataAccount {
    std::optional<std::string> user_id;  // absent: any credentials
    std::optional<std::string> subscription_key;
    std::string afm;                   // the account's own ΑΦΜ (optional)
    std::vector<MydataDoc> documents;  // ordered by MARK
};

// A taxpayer without a REST registration of its own: reachable only through an office.
struct MydataEntity {
    std::string afm;
    std::vector<MydataDoc> documents;  // ordered by MARK
};

// An accountant's office: its own credentials and the ΑΦΜs that authorised it.
struct MydataOffice {
    std::string user_id;
    std::string subscription_key;
    std::vector<std::string> authorised;
    std::vector<MydataDoc> documents;  // the office's own, ordered by MARK
};

struct Mydata {
    bool enabled = false;
    std::string host = "mydata.aade.localhost";
    std::string path = "/myDATA/RequestDocs";
    int page_size = 100;
    bool wrap_wcf = false;
    std::vector<MydataAccount> accounts;
    std::vector<MydataEntity> entities;
    std::vector<MydataOffice> offices;
    std::map<int, Answer> by_request;
};

struct Scenario {
    std::vector<Route> routes;
    Mydata mydata;
    std::vector<EinvoiceSite> einvoices;  // of every DOC with an "einvoice" member
};

// Replaces "{port}" in every string of the JSON value.
void substitute_port(nlohmann::json& value, int port);

// Builds a scenario; throws std::runtime_error with a readable text on a bad one.
Scenario load_scenario(const nlohmann::json& scenario_json);

// The site of a DOC with an "einvoice" member (its link must have no query); throws
// std::runtime_error with a readable text on a bad one.
EinvoiceSite einvoice_site(const nlohmann::json& doc);

// The answer of the scenario's e-invoice sites to a request, or null.
const Answer* einvoice_answer(const Scenario& scenario, const std::string& host, const std::string& path);

// The myDATA XML of one document given in the scenario's DOC form.
std::string invoice_xml(const nlohmann::json& doc);

// A small valid PDF whose text layer holds `text` (ASCII; other characters become '?').
std::string make_pdf(const std::string& text);

std::string base64_encode(const std::string& bytes);
std::string base64_decode(const std::string& text);

}  // namespace kivotos::sim

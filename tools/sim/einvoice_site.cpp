// A provider document's three addresses: its PDF and its two structured forms, each
// the document's link with the form's suffix appended (how providers implement the
// official parameter of a download link).
#include <stdexcept>

#include "einvoice_forms.hpp"
#include "scenario.hpp"
#include "sim_text.hpp"

namespace kivotos::sim {

using nlohmann::json;

namespace {

// "http://host:port/path" -> host (lower case, without port) and path.
std::pair<std::string, std::string> host_and_path(const std::string& url) {
    const auto scheme = url.find("://");
    if (scheme == std::string::npos) throw std::runtime_error("an e-invoice link must be absolute: " + url);
    const auto path_at = url.find('/', scheme + 3);
    std::string authority =
        url.substr(scheme + 3, path_at == std::string::npos ? std::string::npos : path_at - scheme - 3);
    std::string path = path_at == std::string::npos ? "" : url.substr(path_at);
    if (path.find_first_of("?#") != std::string::npos)
        throw std::runtime_error("an e-invoice link takes no query or fragment: " + url);
    while (!path.empty() && path.back() == '/') path.pop_back();
    return {lower(authority.substr(0, authority.find(':'))), path};
}

Answer answer(std::string body, const char* content_type) {
    Answer a;
    a.body = std::move(body);
    a.headers.emplace_back("Content-Type", content_type);
    return a;
}

// How the scenario breaks a form: one way for both ("broken": "not_xml") or one per
// form ("broken": {"EN16931": "wrong_root"}); empty when it does not.
std::string broken_for(const json& member, const std::string& form) {
    const json broken = member.value("broken", json());
    if (broken.is_string()) return broken.get<std::string>();
    if (broken.is_object() && broken.contains(form)) return broken[form].get<std::string>();
    return {};
}

}  // namespace

EinvoiceSite einvoice_site(const json& doc) {
    if (!doc.contains("url")) throw std::runtime_error("an e-invoice document needs a url");
    const json member = doc["einvoice"].is_object() ? doc["einvoice"] : json::object();
    EinvoiceSite site;
    std::tie(site.host, site.path) = host_and_path(doc["url"].get<std::string>());
    const json forms = member.value("forms", json::array({"pdf", "EN16931", "myDATA"}));
    for (const json& item : forms) {
        const std::string form = item.get<std::string>();
        if (form == "pdf") {
            const std::string text = "MARK " + doc.value("mark", std::string()) + " AFM " +
                                     doc.value("counterpart_afm", std::string());
            site.forms["/pdf"] = answer(make_pdf(text), "application/pdf");
            continue;
        }
        if (form != "EN16931" && form != "myDATA")
            throw std::runtime_error("an unknown e-invoice form: " + form);
        const std::string how = broken_for(member, form);
        std::string body = how.empty() ? (form == "EN16931" ? ubl_form(doc) : mydata_detailed_form(doc))
                                       : broken_form(doc, form, how);
        if (body.empty()) throw std::runtime_error("an unknown way to break a form: " + how);
        site.forms["/" + form] =
            answer(std::move(body),
                   how == BROKEN_NOT_XML ? "text/html; charset=utf-8" : "application/xml; charset=utf-8");
    }
    return site;
}

const Answer* einvoice_answer(const Scenario& scenario, const std::string& host, const std::string& path) {
    for (const EinvoiceSite& site : scenario.einvoices) {
        if (site.host != host || path.size() <= site.path.size() ||
            path.compare(0, site.path.size(), site.path) != 0)
            continue;
        const auto found = site.forms.find(path.substr(site.path.size()));
        if (found != site.forms.end()) return &found->second;
    }
    return nullptr;
}

}  // namespace kivotos::sim

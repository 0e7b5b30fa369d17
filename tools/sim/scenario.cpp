#include "scenario.hpp"

#include <algorithm>
#include <stdexcept>

#include "sim_text.hpp"

namespace kivotos::sim {

using nlohmann::json;

namespace {

std::string text_of(const json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return {};
    return value.dump();
}

bool has_header(const Answer& answer, const std::string& name) {
    for (const auto& [key, value] : answer.headers)
        if (lower(key) == lower(name)) return true;
    return false;
}

Answer load_answer(const json& item) {
    Answer answer;
    answer.status = item.value("status", 200);
    answer.delay_ms = item.value("delay_ms", 0);
    if (item.contains("headers")) {
        if (!item["headers"].is_object()) throw std::runtime_error("headers must be an object");
        for (const auto& [key, value] : item["headers"].items())
            answer.headers.emplace_back(key, text_of(value));
    }
    std::string default_type;
    if (item.contains("body")) {
        answer.body = text_of(item["body"]);
        default_type = "text/plain; charset=utf-8";
    } else if (item.contains("body_base64")) {
        answer.body = base64_decode(item["body_base64"].get<std::string>());
        default_type = "application/octet-stream";
    } else if (item.contains("body_file")) {
        answer.body_file = item["body_file"].get<std::string>();
        default_type = "application/octet-stream";
    } else if (item.contains("pdf_text")) {
        answer.body = make_pdf(text_of(item["pdf_text"]));
        default_type = "application/pdf";
    } else if (item.contains("json_pdf_text")) {
        json wrapped = {{"success", true}, {"data", base64_encode(make_pdf(text_of(item["json_pdf_text"])))}};
        answer.body = wrapped.dump();
        default_type = "application/json";
    }
    if (item.contains("redirect")) {
        if (!item.contains("status")) answer.status = 302;
        answer.headers.emplace_back("Location", text_of(item["redirect"]));
    }
    if (!default_type.empty() && !has_header(answer, "content-type"))
        answer.headers.emplace_back("Content-Type", default_type);
    return answer;
}

Route load_route(const json& item) {
    if (!item.is_object()) throw std::runtime_error("a route must be an object");
    Route route;
    route.host = lower(item.value("host", std::string()));
    if (route.host == "*") route.host.clear();
    route.path = item.value("path", std::string());
    route.path_prefix = item.value("path_prefix", std::string());
    route.path_suffix = item.value("path_suffix", std::string());
    route.method = item.value("method", std::string());
    if (item.contains("query"))
        for (const auto& [key, value] : item["query"].items()) route.query[key] = text_of(value);
    if (item.contains("sequence")) {
        for (const auto& step : item["sequence"]) route.answers.push_back(load_answer(step));
        if (route.answers.empty()) throw std::runtime_error("an empty sequence");
    } else {
        route.answers.push_back(load_answer(item));
    }
    return route;
}

MydataDoc load_doc(const json& item, std::vector<EinvoiceSite>& sites) {
    if (!item.is_object() || !item.contains("mark")) throw std::runtime_error("a document needs a mark");
    if (item.contains("einvoice") && item["einvoice"] != false) sites.push_back(einvoice_site(item));
    MydataDoc doc;
    doc.mark = text_of(item["mark"]);
    try {
        doc.mark_number = std::stoull(doc.mark);
    } catch (...) {
        doc.mark_number = 0;
    }
    doc.issue_date = item.value("issue_date", std::string());
    doc.xml = item.contains("xml") ? item["xml"].get<std::string>() : invoice_xml(item);
    return doc;
}

std::vector<MydataDoc> load_docs(const json& list, std::vector<EinvoiceSite>& sites) {
    std::vector<MydataDoc> docs;
    for (const auto& item : list) docs.push_back(load_doc(item, sites));
    std::stable_sort(docs.begin(), docs.end(),
                     [](const MydataDoc& a, const MydataDoc& b) { return a.mark_number < b.mark_number; });
    return docs;
}

}  // namespace

void substitute_port(json& value, int port) {
    if (value.is_string()) {
        std::string text = value.get<std::string>();
        const std::string needle = "{port}";
        const std::string replacement = std::to_string(port);
        for (auto at = text.find(needle); at != std::string::npos;
             at = text.find(needle, at + replacement.size()))
            text.replace(at, needle.size(), replacement);
        value = text;
    } else if (value.is_object() || value.is_array()) {
        for (auto& child : value) substitute_port(child, port);
    }
}

std::string invoice_xml(const json& doc) {
    auto field = [&](const char* key) {
        return xml_escape(doc.contains(key) ? text_of(doc[key]) : std::string());
    };
    std::string xml = "<invoice>";
    xml += "<uid>UID" + field("mark") + "</uid>";
    xml += "<mark>" + field("mark") + "</mark>";
    xml +=
        "<issuer><vatNumber>" + field("issuer_afm") + "</vatNumber><country>GR</country><branch>0</branch>";
    if (doc.contains("issuer_name")) xml += "<name>" + field("issuer_name") + "</name>";
    xml += "</issuer>";
    xml += "<counterpart><vatNumber>" + field("counterpart_afm") +
           "</vatNumber><country>GR</country>"
           "<branch>0</branch></counterpart>";
    xml += "<invoiceHeader><series>" + field("series") + "</series><aa>" + field("aa") + "</aa>";
    if (doc.contains("issue_date")) xml += "<issueDate>" + field("issue_date") + "</issueDate>";
    xml += "<invoiceType>" + (doc.contains("type") ? field("type") : std::string("1.1")) +
           "</invoiceType><currency>EUR</currency></invoiceHeader>";
    xml += "<invoiceSummary><totalNetValue>" + field("net") + "</totalNetValue><totalVatAmount>" +
           field("vat") +
           "</totalVatAmount><totalWithheldAmount>0.00</totalWithheldAmount><totalFeesAmount>0.00"
           "</totalFeesAmount><totalStampDutyAmount>0.00</totalStampDutyAmount><totalOtherTaxesAmount>0.00"
           "</totalOtherTaxesAmount><totalDeductionsAmount>0.00</totalDeductionsAmount><totalGrossValue>" +
           field("gross") + "</totalGrossValue></invoiceSummary>";
    if (doc.contains("url")) {
        std::string element = doc.value("url_field", std::string("downloadingInvoiceUrl"));
        xml += "<" + element + ">" + field("url") + "</" + element + ">";
    }
    xml += "</invoice>";
    return xml;
}

Scenario load_scenario(const json& scenario_json) {
    if (!scenario_json.is_object()) throw std::runtime_error("the scenario must be a JSON object");
    Scenario scenario;
    if (scenario_json.contains("routes"))
        for (const auto& item : scenario_json["routes"]) scenario.routes.push_back(load_route(item));
    for (const auto& item : scenario_json.value("einvoices", json::array())) {
        if (!item.is_object()) throw std::runtime_error("an e-invoice document must be an object");
        json doc = item;
        if (!doc.contains("einvoice")) doc["einvoice"] = true;
        scenario.einvoices.push_back(einvoice_site(doc));
    }
    if (scenario_json.contains("mydata")) {
        const json& m = scenario_json["mydata"];
        Mydata& mydata = scenario.mydata;
        mydata.enabled = true;
        mydata.host = lower(m.value("host", mydata.host));
        if (mydata.host == "*") mydata.host.clear();
        mydata.path = m.value("path", mydata.path);
        mydata.page_size = std::max(1, m.value("page_size", mydata.page_size));
        mydata.wrap_wcf = m.value("wrap_wcf", false);
        if (m.contains("accounts")) {
            for (const auto& a : m["accounts"]) {
                MydataAccount account;
                if (a.contains("user_id")) account.user_id = text_of(a["user_id"]);
                if (a.contains("subscription_key")) account.subscription_key = text_of(a["subscription_key"]);
                account.afm = a.value("afm", std::string());
                if (a.contains("documents"))
                    account.documents = load_docs(a["documents"], scenario.einvoices);
                mydata.accounts.push_back(std::move(account));
            }
        } else {
            MydataAccount any;
            if (m.contains("documents")) any.documents = load_docs(m["documents"], scenario.einvoices);
            mydata.accounts.push_back(std::move(any));
        }
        for (const auto& e : m.value("entities", json::array())) {
            if (!e.contains("afm")) throw std::runtime_error("an entity needs an afm");
            mydata.entities.push_back(
                {text_of(e["afm"]), load_docs(e.value("documents", json::array()), scenario.einvoices)});
        }
        for (const auto& o : m.value("offices", json::array())) {
            if (!o.contains("user_id") || !o.contains("subscription_key"))
                throw std::runtime_error("an office needs a user_id and a subscription_key");
            MydataOffice office;
            office.user_id = text_of(o["user_id"]);
            office.subscription_key = text_of(o["subscription_key"]);
            for (const auto& afm : o.value("authorised", json::array()))
                office.authorised.push_back(text_of(afm));
            office.documents = load_docs(o.value("documents", json::array()), scenario.einvoices);
            mydata.offices.push_back(std::move(office));
        }
        if (m.contains("by_request"))
            for (const auto& [key, value] : m["by_request"].items())
                mydata.by_request[std::stoi(key)] = load_answer(value);
    }
    return scenario;
}

}  // namespace kivotos::sim

#include "mydata_player.hpp"

#include <algorithm>
#include <functional>
#include <optional>
#include <variant>

namespace kivotos::sim {

namespace {

const char* NS = "http://www.aade.gr/myDATA/invoice/v1.0";

std::optional<std::string> param(const std::multimap<std::string, std::string>& params,
                                 const std::string& name) {
    auto it = params.find(name);
    if (it == params.end()) return std::nullopt;
    return it->second;
}

// dd/MM/yyyy -> yyyy-MM-dd, or empty when malformed.
std::string iso_from_filter(const std::string& date) {
    if (date.size() != 10 || date[2] != '/' || date[5] != '/') return {};
    return date.substr(6, 4) + "-" + date.substr(3, 2) + "-" + date.substr(0, 2);
}

std::optional<std::size_t> offset_from(const std::string& text, const std::string& prefix) {
    if (text.rfind(prefix, 0) != 0) return std::nullopt;
    try {
        return static_cast<std::size_t>(std::stoull(text.substr(prefix.size())));
    } catch (...) {
        return std::nullopt;
    }
}

std::string xml_text_escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

Answer xml_answer(int status, std::string body) {
    Answer answer;
    answer.status = status;
    answer.body = std::move(body);
    answer.headers.emplace_back("Content-Type", "application/xml; charset=utf-8");
    return answer;
}

Answer refusal(int status, const std::string& message) {
    Answer answer;
    answer.status = status;
    answer.body = R"({ "statusCode": )" + std::to_string(status) + R"(, "message": ")" + message + R"(" })";
    answer.headers.emplace_back("Content-Type", "application/json");
    return answer;
}

// The documents of a taxpayer by its ΑΦΜ: an entity's, else an account's own.
const std::vector<MydataDoc>* documents_of_afm(const Mydata& mydata, const std::string& afm) {
    for (const auto& entity : mydata.entities)
        if (entity.afm == afm) return &entity.documents;
    for (const auto& account : mydata.accounts)
        if (!account.afm.empty() && account.afm == afm) return &account.documents;
    return nullptr;
}

const std::vector<MydataDoc> NO_DOCUMENTS;

// Which documents a request may list: an office sees an entity only when the entity
// authorised it; a client's own credentials see their own ΑΦΜ only.
std::variant<const std::vector<MydataDoc>*, Answer> visible_documents(
    const Mydata& mydata, const std::optional<std::string>& entity,
    const std::function<std::string(const std::string&)>& header) {
    const std::string user = header("aade-user-id");
    const std::string key = header("ocp-apim-subscription-key");
    for (const auto& office : mydata.offices) {
        if (office.user_id != user || office.subscription_key != key) continue;
        if (!entity) return &office.documents;
        if (std::find(office.authorised.begin(), office.authorised.end(), *entity) == office.authorised.end())
            return refusal(403, "The user is not authorized to access the entity " + *entity + ".");
        const auto* docs = documents_of_afm(mydata, *entity);
        return docs ? docs : &NO_DOCUMENTS;
    }
    for (const auto& candidate : mydata.accounts) {
        if (candidate.user_id && *candidate.user_id != user) continue;
        if (candidate.subscription_key && *candidate.subscription_key != key) continue;
        if (entity && *entity != candidate.afm)
            return refusal(403, "The user is not authorized to access the entity " + *entity + ".");
        return &candidate.documents;
    }
    return refusal(401, "Access denied due to invalid subscription key.");
}

}  // namespace

Answer play_mydata(const Mydata& mydata, const std::multimap<std::string, std::string>& params,
                   const std::map<std::string, std::string>& lower_headers) {
    auto header = [&](const std::string& name) -> std::string {
        auto it = lower_headers.find(name);
        return it == lower_headers.end() ? std::string() : it->second;
    };
    auto visible = visible_documents(mydata, param(params, "entityVatNumber"), header);
    if (auto* denied = std::get_if<Answer>(&visible)) return *denied;
    const std::vector<MydataDoc>& documents = *std::get<const std::vector<MydataDoc>*>(visible);

    unsigned long long above = 0;
    if (auto mark = param(params, "mark")) {
        try {
            above = std::stoull(*mark);
        } catch (...) {
            return xml_answer(400, "<error>bad mark</error>");
        }
    }
    std::string from, to;
    auto date_from = param(params, "dateFrom");
    auto date_to = param(params, "dateTo");
    if (date_from && date_to) {
        from = iso_from_filter(*date_from);
        to = iso_from_filter(*date_to);
        if (from.empty() || to.empty()) return xml_answer(400, "<error>bad date</error>");
    } else if (date_from) {
        // A lone dateFrom means that single day.
        from = to = iso_from_filter(*date_from);
    }

    std::vector<const MydataDoc*> selected;
    for (const auto& doc : documents) {
        if (doc.mark_number <= above) continue;
        if (!from.empty() && (doc.issue_date < from || doc.issue_date > to)) continue;
        selected.push_back(&doc);
    }

    std::size_t offset = 0;
    auto pk = param(params, "nextPartitionKey");
    auto rk = param(params, "nextRowKey");
    if (pk || rk) {
        std::size_t a = 0, b = 0;
        auto pa = pk ? offset_from(*pk, "pk-") : std::nullopt;
        auto pb = rk ? offset_from(*rk, "rk-") : std::nullopt;
        if (pa) a = *pa;
        if (pb) b = *pb;
        if (!pa || !pb || a != b) return xml_answer(400, "<error>bad continuation token</error>");
        offset = a;
    }

    std::string xml =
        std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<RequestedDoc xmlns=\"") + NS + "\">";
    std::size_t end = std::min(selected.size(), offset + static_cast<std::size_t>(mydata.page_size));
    if (end < selected.size()) {
        xml += "<continuationToken><nextPartitionKey>pk-" + std::to_string(end) +
               "</nextPartitionKey><nextRowKey>rk-" + std::to_string(end) +
               "</nextRowKey></continuationToken>";
    }
    xml += "<invoicesDoc>";
    for (std::size_t i = offset; i < end; ++i) xml += selected[i]->xml;
    xml += "</invoicesDoc></RequestedDoc>";

    if (mydata.wrap_wcf) {
        xml =
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<string xmlns=\"http://schemas.microsoft.com/2003/10/Serialization/\">" +
            xml_text_escape(xml) + "</string>";
    }
    return xml_answer(200, std::move(xml));
}

}  // namespace kivotos::sim

#include "mydata_player.hpp"

#include <optional>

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

}  // namespace

Answer play_mydata(const Mydata& mydata, const std::multimap<std::string, std::string>& params,
                   const std::map<std::string, std::string>& lower_headers) {
    auto header = [&](const std::string& name) -> std::string {
        auto it = lower_headers.find(name);
        return it == lower_headers.end() ? std::string() : it->second;
    };
    const MydataAccount* account = nullptr;
    for (const auto& candidate : mydata.accounts) {
        if (candidate.user_id && *candidate.user_id != header("aade-user-id")) continue;
        if (candidate.subscription_key && *candidate.subscription_key != header("ocp-apim-subscription-key"))
            continue;
        account = &candidate;
        break;
    }
    if (!account) {
        Answer denied;
        denied.status = 401;
        denied.body = R"({ "statusCode": 401, "message": "Access denied due to invalid subscription key." })";
        denied.headers.emplace_back("Content-Type", "application/json");
        return denied;
    }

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
    for (const auto& doc : account->documents) {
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

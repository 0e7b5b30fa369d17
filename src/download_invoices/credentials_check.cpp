/*
 * Asks myDATA for a single page of today's documents to learn whether a set of credentials is
 * accepted, and reports the verdict as a log line and an event. The credentials arrive as JSON on
 * the input stream, not as arguments, and are validated before a session is opened. judge turns
 * the one answer into a CheckResult, from which the log wording, the event and the reason text are
 * all made. Unusable arguments or input end with status 2; once the request was made the status is
 * 0, whatever the verdict.
 */
#include "download_invoices/credentials_check.hpp"

#include <cstdio>
#include <iterator>

#include <nlohmann/json.hpp>

#include "common/output.hpp"
#include "common/strings.hpp"
#include "common/worker_events.hpp"
#include "common/worker_options.hpp"
#include "download_invoices/client_sync.hpp"
#include "mydata/mydata_client.hpp"
#include "net/safe_url.hpp"
#include "office/last_run.hpp"

namespace kivotos::download {
namespace {

// Credentials are a few dozen characters; anything much longer is not such an input.
constexpr std::size_t MAX_INPUT_BYTES = 64 * 1024;

void write_error(const std::string& text) {
    const std::string line = "kivotos --check-credentials: error: " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// A missing member, one that is not a string and one of blanks alone all come back as an empty
// string, so callers need a single test for emptiness.
std::string text_member(const nlohmann::json& object, const char* name) {
    const auto it = object.find(name);
    return it != object.end() && it->is_string() ? trim(it->get<std::string>()) : std::string();
}

// The log line: what myDATA said, never the credentials.
std::string answer_line(const CheckResult& r, const CheckRequest& request) {
    // A status of 0 means there is none to show, and the brackets are left out.
    const std::string status = r.status ? " (" + std::to_string(r.status) + ")" : std::string();
    switch (r.answer) {
        case CheckAnswer::accepted:
            return "Έλεγχος σύνδεσης: το myDATA δέχτηκε τα στοιχεία.";
        case CheckAnswer::refused:
            // With an entity VAT number the credentials are the office's, so the refusal is worded
            // as one of access to that client.
            return request.entity_vat_number.empty()
                       ? "Έλεγχος σύνδεσης: το myDATA απέρριψε τα στοιχεία" + status + "."
                       : "Έλεγχος σύνδεσης: το myDATA δεν δέχτηκε την πρόσβαση του γραφείου στον ΑΦΜ " +
                             request.entity_vat_number + status + ".";
        case CheckAnswer::unreachable:
            break;
    }
    return "Έλεγχος σύνδεσης: " + unreachable_reason(r) + (r.error.empty() ? "" : " (" + r.error + ")") + ".";
}

}  // namespace

// Puts the result into a LastRun so that the check words a failure through the same
// office::not_read_reason as the daily sync does.
std::string unreachable_reason(const CheckResult& result) {
    office::LastRun as_record;
    as_record.result = office::ClientResult::unreachable;
    as_record.cause = result.cause;
    as_record.http_status = result.status;
    return office::not_read_reason(as_record);
}

// These are the words the event carries, so a change here reaches whoever reads the events.
std::string_view answer_name(CheckAnswer answer) {
    switch (answer) {
        case CheckAnswer::accepted:
            return "accepted";
        case CheckAnswer::refused:
            return "refused";
        case CheckAnswer::unreachable:
            break;
    }
    return "unreachable";
}

namespace {

// Only the refused and accepted branches set r.answer. The others give a cause and rely on
// CheckResult starting out as unreachable. The order matters: 401, 403 and 429 must be picked out
// before the general test for anything but 200.
CheckResult judge(const net::FetchResult& res) {
    CheckResult r;
    if (!res.ok()) {
        r.cause = std::string(office::CAUSE_NETWORK);
        r.error = net::safe_err(res.error.text);
        return r;
    }
    const net::Response& answer = *res.response;
    r.status = answer.status;
    if (answer.status == 401 || answer.status == 403) {
        r.answer = CheckAnswer::refused;
    } else if (answer.status == 429) {
        r.cause = std::string(office::CAUSE_RATE_LIMITED);
    } else if (answer.status != 200) {
        // A 500, for example, ends here and keeps its status, which the reason text is given along
        // with the cause.
        r.cause = std::string(office::CAUSE_HTTP);
    } else if (answer.body.find('<') == std::string::npos) {
        // A body without a single '<' cannot be XML, so a 200 with an empty or plain-text body
        // does not count as acceptance.
        r.cause = std::string(office::CAUSE_GARBLED);
    } else {
        r.answer = CheckAnswer::accepted;
        // Acceptance reports no status: the 200 stored above goes back to 0.
        r.status = 0;
    }
    return r;
}

}  // namespace

CheckResult check_credentials(net::FetchSession& session, const std::string& base_url,
                              const CheckRequest& request, Clock::time_point now) {
    // Today's documents only: the lightest list that still makes myDATA judge the
    // credentials (and, with entityVatNumber, the office's access to the client).
    const std::string today = format_dmy_date(local_date(now));
    mydata::PageRequest page;
    page.date_window = {today, today};
    page.entity_vat_number = request.entity_vat_number;
    // Uses the same operation as the daily sync's default. One page is enough, since the verdict
    // rests on the answer's status and the look of its body, not on the documents listed.
    return judge(mydata::fetch_page(session, base_url, std::string(OPERATION_REQUEST_DOCS),
                                    mydata::credential_headers(request.user_id, request.subscription_key),
                                    page));
}

std::optional<CheckRequest> parse_check_request(std::string_view text) {
    const auto parsed = nlohmann::json::parse(text, nullptr, false);
    // With exceptions turned off, malformed JSON comes back as a discarded value instead of
    // throwing. Valid JSON of another kind, such as an array, is turned away too.
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    CheckRequest request{text_member(parsed, "aade_user_id"), text_member(parsed, "subscription_key"),
                         text_member(parsed, "entity_vat_number")};
    // The entity VAT number may stay empty: the check is then of the client's own credentials.
    if (request.user_id.empty() || request.subscription_key.empty()) return std::nullopt;
    return request;
}

int credentials_check_main(const std::vector<std::string>& args, std::istream& input) {
    std::string env = "prod";
    bool events = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == JSON_EVENTS_OPTION) {
            events = true;
        } else if (a == "--env" && i + 1 < args.size()) {
            env = args[++i];
        } else if (a.rfind("--env=", 0) == 0) {
            env = a.substr(6);
        } else {
            // A trailing --env with no value after it fails the i + 1 test above and is reported
            // here as well.
            write_error("unrecognized argument: " + a);
            return 2;
        }
        if (env != "prod" && env != "dev") {
            write_error("argument --env: invalid choice: '" + env + "' (choose from 'prod', 'dev')");
            return 2;
        }
    }
    // Has to come before the event at the end, and waits until the arguments are known to be good.
    set_events_enabled(events);

    std::string text;
    char chunk[4096];
    // The last read usually comes up short and fails the stream, yet its bytes still count, hence
    // the test on gcount. Exactly 65536 bytes are allowed: after 16 full chunks one more read
    // runs, and any byte it brings takes text over the limit, so longer input is refused below
    // rather than cut.
    while (text.size() <= MAX_INPUT_BYTES && input.read(chunk, sizeof chunk).gcount() > 0)
        text.append(chunk, static_cast<std::size_t>(input.gcount()));
    const auto request = text.size() <= MAX_INPUT_BYTES ? parse_check_request(text) : std::nullopt;
    if (!request) {
        // Names the expected members without repeating the input, which may hold a key.
        write_error("standard input must be a JSON object with aade_user_id and subscription_key");
        return 2;
    }

    net::FetchSession session;
    const CheckResult result = check_credentials(session, mydata::mydata_base_url(env), *request);
    log(result.answer == CheckAnswer::accepted  ? LineKind::ok
        : result.answer == CheckAnswer::refused ? LineKind::err
                                                : LineKind::warn,
        answer_line(result, *request));
    event::emit(event::CredentialsCheck{answer_name(result.answer), result.status, result.cause});
    // A refusal is also a completed check, so the caller must take the verdict from the event or
    // the log, not from the status.
    return 0;
}

}  // namespace kivotos::download

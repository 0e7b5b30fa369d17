#pragma once
// The credentials check of the client and office forms: one RequestDocs call with the
// credentials the user typed, answered as accepted, refused or unreachable. The window
// runs it as a worker (it never goes on the network itself) and hands the credentials
// over on the worker's standard input, so that the key is never on a command line, in
// a file or in a log line.
//
//   kivotos --check-credentials [--env prod|dev] [--json-events]
//   standard input: {"aade_user_id": "...", "subscription_key": "...",
//                    "entity_vat_number": "..."}   (the last for a client the office reads)
//
// One log line and, with --json-events, one `credentials_check` event (answer, status,
// cause). Status 0 when myDATA was asked, whatever it answered; 2 for a command line or
// an input that cannot be used.
#include <istream>
#include <string>
#include <vector>

#include "common/dates.hpp"
#include "net/guarded_fetch.hpp"

namespace kivotos::download {

enum class CheckAnswer { accepted, refused, unreachable };

struct CheckRequest {
    std::string user_id;
    std::string subscription_key;
    std::string entity_vat_number;  // empty: the credentials' own documents
};

struct CheckResult {
    CheckAnswer answer = CheckAnswer::unreachable;
    long status = 0;    // the answer's status; 0 when none came
    std::string cause;  // for unreachable: the last_run causes (network, rate_limited, http, garbled)
    std::string error;  // the request's error, addresses redacted, when no answer came
};

std::string_view answer_name(CheckAnswer answer);

// Why myDATA could not be asked, in the words of a client that was not read ("το myDATA
// δεν απάντησε", ...), for an unreachable answer.
std::string unreachable_reason(const CheckResult& result);

// Asks myDATA at `base_url` for the documents issued today, once.
CheckResult check_credentials(net::FetchSession& session, const std::string& base_url,
                              const CheckRequest& request, Clock::time_point now = Clock::now());

// The request read from the worker's standard input; nothing when it is not such an
// object or lacks the user id or the key.
std::optional<CheckRequest> parse_check_request(std::string_view text);

// The worker: `args` are the arguments after --check-credentials.
int credentials_check_main(const std::vector<std::string>& args, std::istream& input);

}  // namespace kivotos::download

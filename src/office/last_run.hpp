#pragma once
// How the last run handled a client, kept in the state beside its other members, so
// that the window can say at every display, without a worker, whether the client was
// read: `<name>::last_run` by a run that asked myDATA for it, `<name>::last_retry` by a
// run that only retried its pending entries (which says nothing of myDATA and so never
// replaces the other).
#include <optional>
#include <string>
#include <string_view>

#include "office/state_store.hpp"

namespace kivotos::office {

inline constexpr std::string_view SUFFIX_LAST_RUN = "last_run";
inline constexpr std::string_view SUFFIX_LAST_RETRY = "last_retry";

// How a client's pass ended.
enum class ClientResult {
    read,         // myDATA was read to the end of the list (or the retry ran through)
    refused,      // myDATA refused the credentials (or the office's access to the client)
    unreachable,  // myDATA did not answer, or answered with an error (`cause`)
    folder,       // the client's own folder could not be written: its pass stopped there
};

// Why myDATA could not be read (`cause` of an unreachable result).
inline constexpr std::string_view CAUSE_NETWORK = "network";            // no answer at all
inline constexpr std::string_view CAUSE_RATE_LIMITED = "rate_limited";  // 429
inline constexpr std::string_view CAUSE_HTTP = "http";                  // another error status
inline constexpr std::string_view CAUSE_GARBLED = "garbled";            // an empty or unreadable body

struct LastRun {
    std::string at;  // local time, YYYY-MM-DDTHH:MM:SS
    ClientResult result = ClientResult::read;
    std::string cause;     // for unreachable
    long http_status = 0;  // the status of myDATA's answer, when that was the trouble
    bool via_office = false;
    bool more_pages = false;  // read, but myDATA holds more than this run could take
    long new_pdfs = 0;        // PDFs saved for the client in this run
    long failed = 0;          // attempts that failed in this run (they are pending)
    long pending = 0;         // the client's pending entries after the run
    friend bool operator==(const LastRun&, const LastRun&) = default;
};

std::string_view result_name(ClientResult result);
std::optional<ClientResult> result_from_name(std::string_view name);

// The record as a JSON object. Its members are also the fields of the worker's
// `client_result` event (flags as 0 or 1, since events carry only texts and numbers).
State last_run_to_json(const LastRun& record, bool flags_as_numbers = false);
// Nothing for anything but such an object with a known result and a time.
std::optional<LastRun> last_run_from_json(const State& value);

void set_last_run(State& state, std::string_view client_name, std::string_view suffix, const LastRun& record);
std::optional<LastRun> read_last_run(const State& state, std::string_view client_name,
                                     std::string_view suffix = SUFFIX_LAST_RUN);

// Why a client was not read, in a few words ("οι κωδικοί απορρίφθηκαν", "το myDATA δεν
// απάντησε", ...); empty for a client that was read.
std::string not_read_reason(const LastRun& record);

}  // namespace kivotos::office

/*
 * Turns the outcome of a client's pass into a JSON member of the state and back, and puts an
 * unsuccessful outcome into a few Greek words. set_last_run stores what last_run_to_json builds
 * under the key that state_key makes of the client name and a suffix; read_last_run looks under
 * the same key and hands the member to last_run_from_json. Both directions of the result go
 * through RESULT_NAMES. Reading forgives missing counts and flags, but without a known result and
 * a time there is no record.
 */
#include "office/last_run.hpp"

#include <array>
#include <utility>

namespace kivotos::office {
namespace {

// These texts are the stored form: after a change to one, last_run_from_json returns nothing for
// records that hold the old text. A new enumerator needs a row here and a larger array size, or
// result_name writes it as "read".
constexpr std::array<std::pair<ClientResult, std::string_view>, 4> RESULT_NAMES = {{
    {ClientResult::read, "read"},
    {ClientResult::refused, "refused"},
    {ClientResult::unreachable, "unreachable"},
    {ClientResult::folder, "folder"},
}};

std::string text_member(const State& object, const char* name) {
    const auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A boolean counts as 1 or 0, so a flag reads alike in both forms that last_run_to_json writes. A
// missing member, a text or a number with a fraction part gives 0.
long number_member(const State& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end()) return 0;
    if (it->is_number_integer()) return it->get<long>();
    if (it->is_boolean()) return it->get<bool>() ? 1 : 0;
    return 0;
}

}  // namespace

std::string_view result_name(ClientResult result) {
    for (const auto& [value, name] : RESULT_NAMES)
        if (value == result) return name;
    return "read";
}

std::optional<ClientResult> result_from_name(std::string_view name) {
    for (const auto& [value, known] : RESULT_NAMES)
        if (known == name) return value;
    return std::nullopt;
}

State last_run_to_json(const LastRun& r, bool flags_as_numbers) {
    auto flag = [flags_as_numbers](bool on) { return flags_as_numbers ? State(on ? 1 : 0) : State(on); };
    State out = State::object();
    out["at"] = r.at;
    out["result"] = std::string(result_name(r.result));
    // An empty cause and a status of 0 are left out; reading gives a missing member these same
    // values, so the record comes back equal.
    if (!r.cause.empty()) out["cause"] = r.cause;
    if (r.http_status != 0) out["http_status"] = r.http_status;
    out["via_office"] = flag(r.via_office);
    out["more_pages"] = flag(r.more_pages);
    out["new_pdfs"] = r.new_pdfs;
    out["failed"] = r.failed;
    out["pending"] = r.pending;
    return out;
}

std::optional<LastRun> last_run_from_json(const State& value) {
    if (!value.is_object()) return std::nullopt;
    const auto result = result_from_name(text_member(value, "result"));
    LastRun r;
    r.at = text_member(value, "at");
    // This test must stay ahead of the dereference of the result below. An object with "result":
    // "read" but no "at" ends here.
    if (!result || r.at.empty()) return std::nullopt;
    r.result = *result;
    r.cause = text_member(value, "cause");
    r.http_status = number_member(value, "http_status");
    r.via_office = number_member(value, "via_office") != 0;
    r.more_pages = number_member(value, "more_pages") != 0;
    r.new_pdfs = number_member(value, "new_pdfs");
    r.failed = number_member(value, "failed");
    r.pending = number_member(value, "pending");
    return r;
}

void set_last_run(State& state, std::string_view client_name, std::string_view suffix,
                  const LastRun& record) {
    state[state_key(client_name, suffix)] = last_run_to_json(record);
}

std::optional<LastRun> read_last_run(const State& state, std::string_view client_name,
                                     std::string_view suffix) {
    if (!state.is_object()) return std::nullopt;
    const auto it = state.find(state_key(client_name, suffix));
    if (it == state.end()) return std::nullopt;
    return last_run_from_json(*it);
}

// Only an unreachable result leaves the switch and is explained by its cause. With CAUSE_HTTP a
// status of 503 is added after a blank, while a status of 0 adds nothing.
std::string not_read_reason(const LastRun& r) {
    switch (r.result) {
        case ClientResult::read:
            return {};
        case ClientResult::refused:
            return r.via_office ? "το γραφείο δεν έχει εξουσιοδότηση για τον πελάτη"
                                : "οι κωδικοί απορρίφθηκαν";
        case ClientResult::folder:
            return "ο φάκελος του πελάτη δεν γράφεται";
        case ClientResult::unreachable:
            break;
    }
    if (r.cause == CAUSE_RATE_LIMITED) return "το myDATA ζήτησε αναμονή (429)";
    if (r.cause == CAUSE_HTTP)
        return "το myDATA απάντησε με σφάλμα" +
               (r.http_status ? " " + std::to_string(r.http_status) : std::string());
    if (r.cause == CAUSE_GARBLED) return "το myDATA έδωσε ακατάληπτη απάντηση";
    // CAUSE_NETWORK ends here, and so does an empty or unknown cause.
    return "το myDATA δεν απάντησε";
}

}  // namespace kivotos::office

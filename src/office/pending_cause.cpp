/*
 * Builds the cause for an HTTP status and turns stored causes into the accountant's words, fixed
 * ones by exact match in a table and statuses by their prefix, so a new fixed cause shows as a
 * dash until it has a row.
 */
#include "office/pending_cause.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace kivotos::office {
namespace {

// The count must equal the rows: a spare row would have an empty key, and an empty cause would
// show blank text instead of the dash.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> CAUSE_TEXTS = {{
    {PENDING_CAUSE_NO_ANSWER, "το link δεν απάντησε"},
    {PENDING_CAUSE_NOT_PDF, "το link δεν έδωσε PDF"},
    {PENDING_CAUSE_NOT_CLIENT, "το PDF δεν γράφει τον πελάτη"},
    {PENDING_CAUSE_RENDER, "η σελίδα προβολής δεν τυπώθηκε"},
    {PENDING_CAUSE_DEFERRED, "κρατήθηκε από την ημερομηνία αποκοπής"},
    {PENDING_CAUSE_GIVEN_UP, "ο πάροχος αφέθηκε για αυτό το τρέξιμο"},
    {PENDING_CAUSE_NO_LINK, "χωρίς link"},
}};

}  // namespace

std::string pending_cause_status(long status) {
    return std::string(PENDING_CAUSE_STATUS) + std::to_string(status);
}

std::string pending_cause_text(std::string_view cause) {
    for (const auto& [key, text] : CAUSE_TEXTS)
        if (key == cause) return std::string(text);
    if (cause.starts_with(PENDING_CAUSE_STATUS)) {
        const std::string_view digits = cause.substr(PENDING_CAUSE_STATUS.size());
        // One to three digits pass; "status_" and "status_12345" fall through to the dash.
        if (!digits.empty() && digits.size() <= 3 &&
            std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return "το link απάντησε " + std::string(digits);
    }
    return "—";
}

}  // namespace kivotos::office

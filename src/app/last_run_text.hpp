#pragma once
// What the window says of a client's last run (office/last_run.hpp): the mark and text
// of its row in the client list, and the overview's sentence with what to do about it.
// Pure, so that every case can be tested.
#include <optional>
#include <string>
#include <string_view>

#include "common/dates.hpp"
#include "office/last_run.hpp"

namespace kivotos::app {

using office::LastRun;

enum class Tone { ok, warn, err };

// The message kind of a tone ("ok", "warn", "err"), for colours.
std::string_view tone_kind(Tone tone);

// "04/01 08:31" for a record's time in the current year, "04/01/2026 08:31" otherwise;
// the text as stored when it is not such a time.
std::string short_time(std::string_view at, const Date& today);

struct RowMark {
    Tone tone = Tone::ok;
    // «Τελευταία λήψη 04/01 08:31: οι κωδικοί απορρίφθηκαν»: read by screen readers and
    // shown as the row's tip.
    std::string text;
};

// The row's mark for the last run that asked myDATA; nothing without a record (older
// files, a client never run).
std::optional<RowMark> row_mark(const std::optional<LastRun>& run, const Date& today);

struct OverviewLine {
    Tone tone = Tone::ok;
    std::string text;  // one or two sentences: what happened and what to do
};

// The overview's lines: the last run, then the last pending retry when it came later.
// Empty when there is neither.
std::vector<OverviewLine> overview_lines(const std::optional<LastRun>& run,
                                         const std::optional<LastRun>& retry, const Date& today);

}  // namespace kivotos::app

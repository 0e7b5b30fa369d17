#pragma once
// The decisions of a sync pass, free of I/O so that each can be tested on its own.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kivotos::download {

// What a pass does with one document, decided in this order.
enum class DocAction {
    ignored,    // issued before the client's start date: not even indexed
    duplicate,  // its PDF is already saved
    no_link,    // it carries no link at all
    deferred,   // issued after the cut-off date: kept pending with its link
    attempt,    // fetch its PDF
};

// Dates are compared as text; an empty date is never before or after anything.
DocAction decide_document(std::string_view issue_date, std::string_view since_date,
                          std::string_view until_date, bool already_saved, bool has_link);

// A MARK that counts towards the saved MARK: digits only, fitting 64 bits.
std::optional<std::int64_t> numeric_mark(std::string_view mark);

// Every MARK digits only and, in the order received, none smaller than the one before.
bool marks_ascending(const std::vector<std::string>& marks);

// "{first} to {last}" of the non-empty dates sorted as text, or "unknown".
std::string issue_date_range(std::vector<std::string> dates);

// The server-side date filter of a first sync (dd/MM/yyyy, from the start date to
// today): only when the saved MARK is 0 and the start date reads as YYYY-MM-DD.
std::optional<std::pair<std::string, std::string>> first_sync_window(std::int64_t last_mark,
                                                                     std::string_view since_date,
                                                                     std::string_view today_iso);

// How the saved MARK moves at the end of a pass that found documents.
enum class MarkMove {
    to_highest,         // fully read, not capped: silently
    to_highest_capped,  // capped, ascending, higher than before: with the "more to come" line
    stay_out_of_order,  // capped but unsafe to move
    stay_interrupted,   // paging cut short by an error
};

MarkMove decide_mark_move(bool fully_read, bool capped, bool ascending, std::int64_t highest,
                          std::int64_t last_mark);

}  // namespace kivotos::download

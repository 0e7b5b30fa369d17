#pragma once
// What one progress event of a worker does to the progress bar, the counts text, the
// status line and the message pane. Pure, so the whole table can be tested.
#include <optional>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

namespace kivotos::app {

struct BarChange {
    enum class Mode { counting, scanning };
    Mode mode = Mode::counting;
    long done = 0;   // counting only
    long total = 1;  // counting only
    std::string text;
};

struct Message {
    std::string text;
    std::string kind;
};

struct EventReaction {
    std::optional<BarChange> bar;
    std::optional<Message> status;
    std::optional<Message> log;
    bool lock_holder = false;  // the status line says who holds the folder (the job was refused)
};

// What the reactions remember of the job so far.
struct JobProgress {
    bool period = false;               // a period job: its progress events come before each document
    std::set<std::string> more_pages;  // clients with more documents: `more_pages` adds, `run_done` reads
    long month = 0;                    // the month being fetched of a period over several (period_chunk)
    long months = 0;                   // their number; 0 when the period is one month
};

// The bar's scale for a period job: each month is this many steps.
inline constexpr long MONTH_STEPS = 1000;

EventReaction react_to_event(const nlohmann::json& event, JobProgress& job);

}  // namespace kivotos::app

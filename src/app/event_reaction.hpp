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

// `more_pages` is the job's set of clients with more documents; `more_pages` events add
// to it and `run_done` reads it.
EventReaction react_to_event(const nlohmann::json& event, std::set<std::string>& more_pages);

}  // namespace kivotos::app

#pragma once
// The daily automatic download's rules: when the window starts the day's download, and
// how its settings live in the window state file. No toolkit here, so that every rule
// is a plain function of its inputs.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/dates.hpp"

namespace kivotos::app {

// A local moment as the schedule sees it: the calendar day and the minute of that day.
struct LocalMoment {
    Date date;
    int minute = 0;  // 0 to 1439
};

// 08:30, the time the setting offers until the user picks another.
inline constexpr int DEFAULT_AUTO_DOWNLOAD_MINUTE = 8 * 60 + 30;

struct AutoDownloadSettings {
    bool enabled = false;
    int minute = DEFAULT_AUTO_DOWNLOAD_MINUTE;
};

// The settings and the memory of the schedule, as the window state file keeps them.
struct AutoDownloadState {
    AutoDownloadSettings settings;
    // The day of the last automatic download that was started.
    std::optional<Date> last_run;
    // The first day on which one may start: a setting turned on (or a time changed)
    // after the day's time waits for the next day instead of starting at once.
    std::optional<Date> first_day;
};

enum class AutoDownloadReason {
    time_reached,         // the window was open when the time came (or the clock passed it)
    missed_while_closed,  // the window opened after the day's time
};

struct AutoDownloadDecision {
    enum class Action {
        nothing,
        wait_for_job,  // due, but a job runs: start right after it ends
        start,
    };
    Action action = Action::nothing;
    AutoDownloadReason reason = AutoDownloadReason::time_reached;
};

// Whether the day's automatic download starts now. Nothing runs twice on one day: a
// last run on this day, or on a later one (the clock was set back over midnight),
// means done. A clock moved forward over the time starts it once, like the time itself.
AutoDownloadDecision decide_auto_download(const AutoDownloadState& state, const LocalMoment& now,
                                          bool job_running, bool window_just_opened);

// The state after the user changed the settings at `now`: turning the download on or
// moving its time never starts anything at once; when the day's (new) time has passed,
// the first run is tomorrow's.
AutoDownloadState change_auto_download(AutoDownloadState state, const AutoDownloadSettings& settings,
                                       const LocalMoment& now);

// Whether a changed setting's first run is today (false: tomorrow).
bool first_run_is_today(const AutoDownloadState& state, const LocalMoment& now);

// "HH:MM" with two digits each, 00:00 to 23:59; anything else is nothing.
std::optional<int> parse_time_of_day(std::string_view text);
std::string format_time_of_day(int minute);

// The "auto_download" member of the window state object; a missing member or one of
// the wrong form gives the defaults (off, 08:30), field by field.
AutoDownloadState read_auto_download(const nlohmann::json& ui_state);
// Sets the "auto_download" member, leaving every other member of the object as it was.
void write_auto_download(nlohmann::json& ui_state, const AutoDownloadState& state);

// What the status line and the message pane say when the download starts (or waits).
std::string auto_download_reason_text(AutoDownloadReason reason, int minute);
std::string auto_download_wait_text(int minute);
// What the status line says after a change of the settings.
std::string auto_download_setting_text(const AutoDownloadState& state, const LocalMoment& now);

}  // namespace kivotos::app

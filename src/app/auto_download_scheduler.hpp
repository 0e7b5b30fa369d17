#pragma once
// The daily automatic download while the window is open: asks the rules
// (auto_download_schedule.hpp) at every tick of a timer and right after each job, and
// starts the download through the window's hooks. The clock and the timer come from
// outside, so tests set the time and fire the ticks without waiting.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "app/auto_download_schedule.hpp"

namespace kivotos::app {

using MomentClock = std::function<LocalMoment()>;

// The computer's local time.
LocalMoment local_moment_now();

// A timer that calls its tick again and again, `every` apart, from the window's thread.
class RepeatingTimer {
public:
    virtual ~RepeatingTimer() = default;
    virtual void start(std::chrono::milliseconds every, std::function<void()> tick) = 0;
};

// How often the time is looked at: the schedule works in whole minutes.
inline constexpr std::chrono::seconds AUTO_DOWNLOAD_CHECK_EVERY{30};

class AutoDownloadScheduler {
public:
    struct Hooks {
        std::function<bool()> job_running;
        // Starts the download of all clients; `why` says when and why, for the status
        // line and the message pane.
        std::function<void(const std::string& why)> start_download;
        // A due download waits for the running job (said once per wait).
        std::function<void(const std::string& text)> note;
        // Writes state() to the window state file, whole and in one step.
        std::function<void()> save;
        // Takes the day's download for this window, saving the day as its last run: false
        // when another window (on another computer of the office) ran it or runs it
        // already. Empty: the day is this window's alone (save is used).
        std::function<bool(const Date& day)> claim_day;
    };

    AutoDownloadScheduler(AutoDownloadState state, MomentClock clock, std::unique_ptr<RepeatingTimer> timer,
                          Hooks hooks);

    // The first look after the window has been shown (the day's time may have passed
    // while it was closed); starts the timer. Later calls do nothing.
    void window_opened();
    // A tick, or a job that just ended.
    void check();
    // The user changed the settings; saved at once. The text for the status line.
    std::string change(const AutoDownloadSettings& settings);

    const AutoDownloadState& state() const { return state_; }

private:
    void look(bool just_opened);

    AutoDownloadState state_;
    MomentClock clock_;
    std::unique_ptr<RepeatingTimer> timer_;
    Hooks hooks_;
    bool opened_ = false;
    bool waiting_ = false;
};

}  // namespace kivotos::app

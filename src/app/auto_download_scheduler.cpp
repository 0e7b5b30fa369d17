/*
 * Looks at intervals whether the daily download is due and starts it through the hooks.
 * window_opened() makes the first look and then starts the timer, whose ticks reach look() through
 * check(). There the rules judge state_ against the clock, and the outcome is nothing, a note
 * about waiting, or a stored day followed by the job.
 */
#include "app/auto_download_scheduler.hpp"

#include <utility>

namespace kivotos::app {

LocalMoment local_moment_now() {
    // tm counts years from 1900 and months from 0; the time becomes minutes since midnight, so
    // 14:05 gives 14 * 60 + 5 = 845.
    const std::tm tm = local_tm();
    return {Date{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday}, tm.tm_hour * 60 + tm.tm_min};
}

AutoDownloadScheduler::AutoDownloadScheduler(AutoDownloadState state, MomentClock clock,
                                             std::unique_ptr<RepeatingTimer> timer, Hooks hooks)
    : state_(std::move(state)),
      clock_(std::move(clock)),
      timer_(std::move(timer)),
      hooks_(std::move(hooks)) {}

void AutoDownloadScheduler::window_opened() {
    if (opened_) return;
    opened_ = true;
    look(true);
    timer_->start(AUTO_DOWNLOAD_CHECK_EVERY, [this] { check(); });
}

void AutoDownloadScheduler::check() {
    if (opened_) look(false);
}

void AutoDownloadScheduler::look(bool just_opened) {
    using Action = AutoDownloadDecision::Action;
    const LocalMoment now = clock_();
    const AutoDownloadDecision decision =
        decide_auto_download(state_, now, hooks_.job_running(), just_opened);
    if (decision.action == Action::nothing) {
        waiting_ = false;
        return;
    }
    if (decision.action == Action::wait_for_job) {
        // waiting_ stays true while the ticks repeat, so only the first look of a wait writes the
        // note.
        if (!waiting_) hooks_.note(auto_download_wait_text(state_.settings.minute));
        waiting_ = true;
        return;
    }
    waiting_ = false;
    // Stored before the job starts: a crash or a restart during the job must not
    // start the day's download a second time. The day is the office's: a day that
    // another computer's window took is done here too.
    state_.last_run = now.date;
    if (hooks_.claim_day) {
        if (!hooks_.claim_day(now.date)) {
            hooks_.note("Αυτόματη λήψη της ημέρας (ώρα " + format_time_of_day(state_.settings.minute) +
                        "): την έκανε ήδη άλλο παράθυρο του γραφείου σε αυτόν τον φάκελο.");
            return;
        }
    } else {
        // save() writes state(), so last_run has to be set before this call.
        hooks_.save();
    }
    hooks_.start_download(auto_download_reason_text(decision.reason, state_.settings.minute));
}

std::string AutoDownloadScheduler::change(const AutoDownloadSettings& settings) {
    const LocalMoment now = clock_();
    state_ = change_auto_download(state_, settings, now);
    // A wait after the change gets its own note, with the new minute.
    waiting_ = false;
    hooks_.save();
    return auto_download_setting_text(state_, now);
}

}  // namespace kivotos::app

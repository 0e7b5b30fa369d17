#include "app/event_reaction.hpp"

#include <algorithm>

#include "common/strings.hpp"
#include "common/worker_events.hpp"
#include "office/last_run.hpp"

namespace kivotos::app {

namespace {

using event::number_field;
using event::text_field;

BarChange counting(long done, long total, std::string text) {
    return {BarChange::Mode::counting, done, total, std::move(text)};
}
BarChange scanning(std::string text) {
    return {BarChange::Mode::scanning, 0, 0, std::move(text)};
}

// A period job's bar counts months: `done` of `total` documents of the current month
// on top of the months before it, so that it is full only when the last month is.
BarChange period_bar(const JobProgress& job, long done, long total, bool month_done = false) {
    const long months = std::max(1L, job.months);
    const long month = std::clamp(job.month, 1L, months);
    const long within = month_done  ? MONTH_STEPS
                        : total > 0 ? MONTH_STEPS * std::clamp(done, 0L, total) / total
                                    : 0;
    std::string text = std::to_string(done) + "/" + std::to_string(total);
    if (job.months > 0)
        text = "μήνας " + std::to_string(month) + "/" + std::to_string(months) + " · " + text;
    else
        text += " (" + std::to_string(within * 100 / MONTH_STEPS) + "%)";
    return counting((month - 1) * MONTH_STEPS + within, months * MONTH_STEPS, std::move(text));
}

// The reaction to a client's result: a client that was not read is said at once.
void react_to_result(const nlohmann::json& event, const std::string& client, EventReaction& r) {
    const auto record = office::last_run_from_json(event);
    if (!record || record->result == office::ClientResult::read) return;
    r.bar = counting(0, 1, "δεν διαβάστηκε");
    r.status = Message{client + ": ΔΕΝ διαβάστηκε — " + office::not_read_reason(*record) + ".",
                       record->result == office::ClientResult::unreachable ? "warn" : "err"};
}

}  // namespace

EventReaction react_to_event(const nlohmann::json& event, JobProgress& job) {
    EventReaction r;
    if (!event.is_object()) return r;
    const std::string name = event::name_of(event);
    const std::string client = text_field(event, event::CLIENT);
    std::set<std::string>& more_pages = job.more_pages;

    if (name == event::CLIENT_SCAN) {
        r.bar = scanning("σάρωση myDATA…");
        r.status = Message{client + ": αναζήτηση νέων παραστατικών στο myDATA…", "info"};
    } else if (name == event::SCAN_PAGE) {
        r.bar = scanning("σάρωση σελίδας " + std::to_string(number_field(event, event::PAGE, 1)) + "…");
    } else if (name == event::CLIENT_START && job.period) {
        r.bar = period_bar(job, 0, number_field(event, event::TOTAL, 0));
    } else if (name == event::CLIENT_START) {
        const long total = number_field(event, event::TOTAL, 0);
        r.bar = counting(0, total, "0/" + std::to_string(total));
    } else if (name == event::PROGRESS && job.period) {
        // Written before each document: the one it names is not done yet.
        r.bar =
            period_bar(job, number_field(event, event::DONE, 1) - 1, number_field(event, event::TOTAL, 0));
    } else if (name == event::PROGRESS) {
        const long done = number_field(event, event::DONE, 0);
        const long total = std::max(1L, number_field(event, event::TOTAL, 1));
        const long percent = 100 * done / total;
        r.bar = counting(
            done, total,
            std::to_string(done) + "/" + std::to_string(total) + " (" + std::to_string(percent) + "%)");
    } else if (name == event::CLIENT_DONE) {
        const long scanned = number_field(event, event::SCANNED, 0);
        if (scanned == 0) {
            r.bar = counting(1, 1, "κανένα νέο");
            r.status = Message{client + ": κανένα νέο παραστατικό.", "info"};
        } else {
            const long saved = number_field(event, event::SAVED, 0);
            const long failed = number_field(event, event::FAILED, 0);
            r.status = Message{client + ": κατέβηκαν " + std::to_string(saved) + ", απέτυχαν " +
                                   std::to_string(failed) + ".",
                               failed == 0 ? "ok" : "warn"};
        }
        if (job.period) r.bar = period_bar(job, scanned, scanned, /*month_done=*/true);
    } else if (name == event::CLIENT_RESULT) {
        react_to_result(event, client, r);
    } else if (name == event::PERIOD_CHUNK) {
        job.period = true;
        job.month = number_field(event, event::INDEX, 1);
        job.months = number_field(event, event::TOTAL, 1);
        r.bar = counting((std::clamp(job.month, 1L, std::max(1L, job.months)) - 1) * MONTH_STEPS,
                         std::max(1L, job.months) * MONTH_STEPS,
                         "μήνας " + std::to_string(job.month) + "/" + std::to_string(job.months));
        r.status =
            Message{"Άντληση περιόδου — μήνας " + std::to_string(number_field(event, event::INDEX, 1)) + "/" +
                        std::to_string(number_field(event, event::TOTAL, 1)) + " (" +
                        text_field(event, event::LABEL) + ")…",
                    "info"};
    } else if (name == event::DRAIN_ROUND) {
        r.status = Message{client + ": έχει πολλά παραστατικά — συνεχίζει μόνο του (γύρος " +
                               std::to_string(number_field(event, event::ROUND, 2)) + "/" +
                               std::to_string(number_field(event, event::TOTAL, 5)) + ")…",
                           "info"};
    } else if (name == event::MORE_PAGES) {
        more_pages.insert(client);
        r.status = Message{client + ": μένουν κι άλλα παραστατικά — ξαναπάτα «Κατέβασμα».", "warn"};
        r.log = Message{
            "ΠΡΟΣΟΧΗ: ο «" + client +
                "» έχει κι άλλα παραστατικά — ξαναπάτα «▶ Κατέβασμα» για να συνεχίσει από εκεί που έμεινε.",
            "warn"};
    } else if (name == event::LOCK_BUSY) {
        // Who holds the folder, said by a worker that another job's lock refused.
        r.status = Message{text_field(event, event::HOLDER), "warn"};
        r.lock_holder = true;
    } else if (name == event::RUN_DONE) {
        if (!more_pages.empty()) {
            r.bar = counting(1, 1, "μένουν κι άλλα");
            // std::set keeps the names sorted.
            r.status =
                Message{"Μένουν κι άλλα παραστατικά σε: " +
                            join(std::vector<std::string>(more_pages.begin(), more_pages.end()), ", ") +
                            ". Ξαναπάτα «Κατέβασμα».",
                        "warn"};
        } else {
            r.bar = counting(1, 1, "ολοκληρώθηκε");
        }
    }
    return r;
}

}  // namespace kivotos::app

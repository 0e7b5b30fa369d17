/*
 * Takes, keeps and gives up the lock file that lets one job at a time work in an application
 * folder. RunLock tries to create the file; when one is already there, judge_lock decides from its
 * line, its age and the rules whether it blocks the job or may be replaced. While the lock is
 * held, a thread keeps the file's time fresh and compares its text with line_, the text this job
 * wrote. That comparison is the proof of ownership, both for refreshing and for removing the file.
 */
#include "office/run_lock.hpp"

#include <cstdlib>
#include <system_error>

#include "common/atomic_file.hpp"
#include "common/dates.hpp"
#include "common/output.hpp"
#include "common/strings.hpp"
#include "common/worker_events.hpp"
#include "office/short_lock.hpp"

namespace kivotos::office {
namespace fs = std::filesystem;
namespace {

using FileTime = fs::file_time_type;

const std::string FORGOTTEN =
    "Βρέθηκε ξεχασμένο " + std::string(LOCK_NAME) + " από τερματισμένη διεργασία - αγνοείται.";

// "08:30" on this computer's today, "31/10 08:30" on another day; empty when unreadable.
std::string since_text(std::string_view iso, Clock::time_point now = Clock::now()) {
    // YYYY-MM-DDTHH:MM:SS
    if (iso.size() < 16 || iso[10] != 'T') return {};
    // Sixteen characters reach just past the minutes, so the slices below stay in range:
    // "2024-10-31T08:30:00" gives "08:30" from 11, "31" from 8 and "10" from 5.
    const auto date = parse_iso_date(iso.substr(0, 10));
    if (!date || iso[13] != ':') return {};
    const std::string time(iso.substr(11, 5));
    if (*date == local_date(now)) return time;
    return std::string(iso.substr(8, 2)) + "/" + std::string(iso.substr(5, 2)) + " " + time;
}

std::string since_file_time(FileTime written) {
    // File times run on a clock of their own, which may count from another epoch, so the time is
    // moved to the system clock before it is formatted.
    const auto at = std::chrono::time_point_cast<Clock::duration>(FileTime::clock::to_sys(written));
    return since_text(local_iso_seconds(at));
}

// "10 λεπτά", or the seconds of a lease shortened for a test.
std::string lease_text(std::chrono::seconds lease) {
    // 600 seconds reads as 10 minutes, while 90 stays 90 seconds instead of being rounded.
    if (lease.count() % 60 == 0) return std::to_string(lease.count() / 60) + " λεπτά";
    return std::to_string(lease.count()) + " δευτερόλεπτα";
}

bool alive_by(const LockRules& rules, platform::Pid pid) {
    return rules.alive ? rules.alive(pid) : process_alive(pid);
}

}  // namespace

fs::path lock_path(const fs::path& base_dir) {
    return base_dir / platform::to_path(LOCK_NAME);
}

LockRules lock_rules(const fs::path& base_dir) {
    LockRules rules;
    rules.computer = this_computer();
    // At most eight digits are accepted, so atol cannot overflow; 0 is raised to 1, and a value
    // with other characters leaves LOCK_LEASE in force.
    if (const auto lease = platform::environment_value("KIVOTOS_LOCK_LEASE_SECONDS");
        lease && all_digits(trim(*lease)) && trim(*lease).size() < 9)
        rules.lease = std::chrono::seconds(std::max(1L, std::atol(trim(*lease).c_str())));
    if (const auto shared = platform::environment_value("KIVOTOS_SHARED_FOLDER"))
        rules.shared_folder = trim(*shared) != "0";
    else
        rules.shared_folder = platform::on_network_file_system(base_dir).value_or(true);
    return rules;
}

std::chrono::milliseconds refresh_interval(std::chrono::seconds lease) {
    // The default lease of 600 s gives 60 s, just at the upper bound, and a lease of 5 s gives 500
    // ms. The lower bound keeps a zero lease from making the refresher spin.
    const auto tenth = std::chrono::duration_cast<std::chrono::milliseconds>(lease) / 10;
    return std::clamp<std::chrono::milliseconds>(tenth, std::chrono::milliseconds(20),
                                                 std::chrono::minutes(1));
}

std::string holder_text(const LockHolder& holder) {
    const std::string since = holder.since.empty() ? std::string() : " (από " + holder.since + ")";
    switch (holder.where) {
        case LockHolder::Where::this_computer:
            return "Τρέχει ήδη κατέβασμα σε αυτόν τον υπολογιστή" + since + ".";
        case LockHolder::Where::other_computer:
            return "Τρέχει ήδη κατέβασμα στον υπολογιστή «" + holder.computer + "»" + since + ".";
        case LockHolder::Where::unknown_computer:
            return "Τρέχει ήδη κατέβασμα από παλαιότερη έκδοση του Kivotos, ίσως σε άλλον υπολογιστή" +
                   since + ".";
        case LockHolder::Where::unreadable:
            break;
    }
    return "Ο φάκελος είναι κλειδωμένος από άλλη εργασία: το " + std::string(LOCK_NAME) + " δεν διαβάζεται" +
           (holder.since.empty() ? std::string() : " (άλλαξε " + holder.since + ")") + ".";
}

// Narrows down step by step: whether the file is there, whether it names a process, whether it
// names a computer, and whether that is this one. Only a process of this computer can be asked
// about; the other cases are decided by the age of the file.
LockJudgement judge_lock(const fs::path& path, const LockRules& rules, FileTime now) {
    LockJudgement j;
    std::error_code ec;
    // Only a clear "not there" counts as gone. When the question itself fails, as on a share that
    // is away, the judgement goes on and cannot end in a free lock by mistake.
    if (!fs::exists(path, ec) && !ec) return j;
    const auto text = read_file(path);
    const auto written = fs::last_write_time(path, ec);
    if (ec) {
        if (!fs::exists(path, ec) && !ec) return j;  // released meanwhile
        // Without a file time there is no age to judge by, so the lock blocks, with the holder
        // left at its default, unreadable.
        j.verdict = LockVerdict::busy;
        return j;
    }
    const auto age = now - written;
    const HolderLine line = text ? parse_holder_line(*text) : HolderLine{};
    j.holder.since = since_text(line.started);
    // The start written in the line comes first, because the file's time moves on with every
    // refresh and would show the last refresh instead.
    if (j.holder.since.empty()) j.holder.since = since_file_time(written);
    auto stale = [&](std::string message) {
        j.verdict = LockVerdict::stale;
        j.takeover = std::move(message);
        return j;
    };
    auto busy = [&](LockHolder::Where where) {
        j.verdict = LockVerdict::busy;
        j.holder.where = where;
        return j;
    };
    const platform::Pid self = platform::current_pid();
    if (!line.pid) {
        // Nobody can be asked: it blocks for a while after its last change.
        j.holder.since = since_file_time(written);
        return age < LOCK_UNREADABLE_BUSY_FOR ? busy(LockHolder::Where::unreadable) : stale(FORGOTTEN);
    }
    // A lock with this process's own number does not count as live, so one left by an ended
    // process whose number was given out again does not block this one.
    const bool live_here = *line.pid != self && alive_by(rules, *line.pid);
    if (line.computer.empty()) {
        // An older version's lock. Its process may be this computer's; on a share it may
        // as well be another computer's, which never refreshes it: that one is trusted
        // for a lease after it was written, as the lock of a computer we cannot ask.
        if (live_here)
            return busy(rules.shared_folder ? LockHolder::Where::unknown_computer
                                            : LockHolder::Where::this_computer);
        if (rules.shared_folder && age < rules.lease) return busy(LockHolder::Where::unknown_computer);
        return stale(FORGOTTEN);
    }
    if (on_computer(line, rules.computer)) {
        // A process of an earlier start of this computer has ended, whatever runs under
        // its number now.
        if (!may_be_same_boot(line.boot, rules.computer.boot)) return stale(FORGOTTEN);
        // Age plays no part here: a live process of this start keeps its lock however long ago it
        // was refreshed.
        return live_here ? busy(LockHolder::Where::this_computer) : stale(FORGOTTEN);
    }
    j.holder.computer = line.computer;
    // With a lease of 10 minutes, an age of 9 minutes is busy and one of exactly 10 is stale. A
    // file time ahead of `now` makes the age negative, which counts as busy too.
    if (age < rules.lease) return busy(LockHolder::Where::other_computer);
    return stale("Βρέθηκε ξεχασμένο " + std::string(LOCK_NAME) + " από τον υπολογιστή «" + line.computer +
                 "», χωρίς ανανέωση από " + since_file_time(written) + " - αγνοείται.");
}

RunLock::RunLock(fs::path base_dir, std::string_view note, LockRules rules, LostHandler on_lost)
    : path_(lock_path(base_dir)), rules_(std::move(rules)), on_lost_(std::move(on_lost)) {
    take(note);
    // The thread starts only after take has settled line_ and held_, which it relies on without
    // setting them itself. With an empty line_ there is no file of this job to refresh.
    if (held_ && !line_.empty())
        refresher_ =
            std::thread([this, every = refresh_interval(rules_.lease)] { refresh_until_released(every); });
}

RunLock::RunLock(const fs::path& base_dir, std::string_view note, LostHandler on_lost)
    : RunLock(base_dir, note, lock_rules(base_dir), std::move(on_lost)) {}

RunLock::~RunLock() {
    // The thread must be joined before the members go: destroying a std::thread that is still
    // joinable ends the program.
    release();
}

// Ends either with held_ set or with holder_ saying who is in the way; it does not wait for a busy
// lock to come free.
void RunLock::take(std::string_view note) {
    const platform::Pid self = platform::current_pid();
    line_ = holder_line(self, local_iso_seconds(), rules_.computer, note);
    auto guard_path = path_;  // held while a forgotten lock is judged again and replaced
    guard_path += ".takeover";
    auto work = path_;
    work += "." + std::to_string(self) + ".tmp";

    // The only ways to win: the exclusive create of a missing lock, or replacing a
    // forgotten one while holding the takeover guard, after judging it again under it.
    for (int round = 0; round < 20; ++round) {
        const auto created = platform::write_file_synced(path_, line_, true);
        if (created.outcome == platform::WriteOutcome::written) {
            held_ = true;
            return;
        }
        if (created.outcome == platform::WriteOutcome::failed) {
            // A lock that cannot be written is still taken: the run must not stop on it.
            line_.clear();
            // From here on the empty line_ marks a lock without a file: no refresher is started
            // and release removes nothing.
            held_ = true;
            return;
        }
        const LockJudgement first = judge_lock(path_, rules_);
        if (first.verdict == LockVerdict::busy) {
            holder_ = first.holder;
            return;
        }
        // The file went away between the failed create and the judging, so the next round tries
        // the create again.
        if (first.verdict == LockVerdict::gone) continue;
        ShortLock guard(guard_path);
        if (!guard.held()) continue;
        // Two jobs may find the same forgotten lock. The one that gets the guard second judges
        // again, sees the fresh line of the first and gives way instead of overwriting it.
        const LockJudgement again = judge_lock(path_, rules_);
        if (again.verdict == LockVerdict::busy) {
            holder_ = again.holder;
            return;
        }
        // If the lock is gone by now, or the write fails, nothing is taken and the next round
        // starts over from the create.
        if (again.verdict == LockVerdict::stale && write_file_atomic(path_, line_, work).ok()) {
            log(LineKind::info, again.takeover);
            held_ = true;
            return;
        }
    }
    // All rounds passed without a win, so the job stays without the lock; this last judgement only
    // supplies a holder for the message.
    holder_ = judge_lock(path_, rules_).holder;
}

void RunLock::refresh_until_released(std::chrono::milliseconds every) {
    std::unique_lock lock(mutex_);
    // wait_for returns true as soon as stopping_ is set, also when that happened before the wait
    // began, and false after a full interval, which leads to one more refresh. The mutex is free
    // only during the wait, so release cannot set stopping_ in the middle of a round.
    while (!wake_.wait_for(lock, every, [this] { return stopping_; })) {
        const auto text = read_file(path_);
        std::error_code ec;
        // The text is compared before the time is touched, since otherwise this job would keep
        // another holder's lock fresh. An error in setting the time is left to the next round.
        if (text && *text == line_) {
            fs::last_write_time(path_, FileTime::clock::now(), ec);
            continue;
        }
        if (!text) {
            // Gone (deleted by hand, or by an older version's stop): written again when
            // nobody took it meanwhile; a read that failed (the share is away) is tried
            // again at the next round.
            if (!fs::exists(path_, ec) && !ec &&
                platform::write_file_synced(path_, line_, true).outcome == platform::WriteOutcome::written)
                log(LineKind::warn,
                    "Το " + std::string(LOCK_NAME) + " είχε σβηστεί ενώ έτρεχε η εργασία - γράφτηκε ξανά.");
            continue;
        }
        lost_ = true;
        const HolderLine now_held = parse_holder_line(*text);
        // A line without a computer, or with this one's, is reported as another job, as naming a
        // computer would tell the user nothing.
        const std::string who = now_held.computer.empty() || on_computer(now_held, rules_.computer)
                                    ? std::string("άλλη εργασία")
                                    : "τον υπολογιστή «" + now_held.computer + "»";
        const std::string message = "ΣΦΑΛΜΑ: το " + std::string(LOCK_NAME) + " το πήρε " + who +
                                    ": αυτή η εργασία δεν το ανανέωσε για πάνω από " +
                                    lease_text(rules_.lease) +
                                    " (ο υπολογιστής κοιμόταν ή δεν έβλεπε τον φάκελο) και σταματά εδώ, "
                                    "χωρίς άλλες εγγραφές. Ό,τι αποθηκεύτηκε ως τώρα μένει.";
        // The handler is called on this thread with the mutex free. It must not call release,
        // which would make the thread join itself.
        lock.unlock();
        if (on_lost_) on_lost_(message);
        return;
    }
}

void RunLock::release() {
    // The refresher is stopped before the file is removed; still running, it would find the file
    // missing and write it again. A second call finds nothing to join and held_ already false.
    if (refresher_.joinable()) {
        {
            // Setting the flag under the mutex keeps the wake-up from falling between the
            // refresher's check of stopping_ and its sleep, which would delay the join by up to a
            // whole interval.
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        refresher_.join();
    }
    if (!held_) return;
    held_ = false;
    if (line_.empty() || lost_) return;
    // Only this job's own lock is removed, never one that another has taken meanwhile.
    const auto text = read_file(path_);
    std::error_code ec;
    if (text && *text == line_) fs::remove(path_, ec);
}

void report_lock_holder(const LockHolder& holder) {
    const std::string text = holder_text(holder);
    log(LineKind::warn, text);
    event::emit(event::LockBusy{text});
}

void end_run_on_lost_lock(const std::string& message) {
    log(LineKind::err, message);
    // _Exit runs no destructors or atexit handlers, so RunLock::release is not run on this way out
    // and the file is left to its new holder.
    std::_Exit(1);
}

bool lock_names_process(const fs::path& base_dir, platform::Pid pid, const Computer& computer) {
    const auto text = read_file(lock_path(base_dir));
    if (!text) return false;
    const HolderLine line = parse_holder_line(*text);
    // A line without a process number compares unequal to any `pid`, and the start must match too,
    // because numbers are given out again after a restart.
    return line.pid == pid && on_this_boot(line, computer);
}

bool process_alive(platform::Pid pid) {
    // Zero and below name no single process, so they count as ended without asking the system.
    return pid > 0 && platform::process_exists(pid);
}

}  // namespace kivotos::office

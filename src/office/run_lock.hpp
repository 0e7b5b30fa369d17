#pragma once
// The run lock .kivotos.lock that keeps every writer of state.json in one application
// folder to one at a time, also when the folder is a share that several computers open.
//
// A lock names its computer and that computer's start (lock_holder.hpp). A lock of this
// computer's current start is judged by its process; one of an earlier start of this
// computer is forgotten; one of another computer is busy while its holder keeps it
// fresh, and forgotten once it has gone a lease without being refreshed. A lock of an
// older version names no computer: judged by its process here, and, on a network
// folder, where another computer may hold it, busy while younger than a lease too.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "office/lock_holder.hpp"
#include "platform/platform.hpp"

namespace kivotos::office {

inline constexpr std::string_view LOCK_NAME = ".kivotos.lock";
// A lock whose holder cannot be read counts as busy for this long after its last change.
inline constexpr std::chrono::hours LOCK_UNREADABLE_BUSY_FOR{3};
// How long another computer's lock stays busy without being refreshed.
inline constexpr std::chrono::minutes LOCK_LEASE{10};
inline constexpr std::string_view DOWNLOAD_LOCK_NOTE = "(κατέβασμα παραστατικών)";

std::filesystem::path lock_path(const std::filesystem::path& base_dir);

// The rules a lock is judged by.
struct LockRules {
    Computer computer;  // this computer
    std::chrono::seconds lease = LOCK_LEASE;
    bool shared_folder = true;                 // another computer may reach the folder
    std::function<bool(platform::Pid)> alive;  // empty: process_alive
};

// This computer, the lease (KIVOTOS_LOCK_LEASE_SECONDS replaces it when set), and
// whether `base_dir` is on a network file system (KIVOTOS_SHARED_FOLDER=1 or 0 says so
// instead; one that cannot be told counts as shared).
LockRules lock_rules(const std::filesystem::path& base_dir);

// How often a holder refreshes its lock: a tenth of the lease, at most a minute.
std::chrono::milliseconds refresh_interval(std::chrono::seconds lease);

// Who holds a busy lock, for the messages.
struct LockHolder {
    enum class Where { this_computer, other_computer, unknown_computer, unreadable };
    Where where = Where::unreadable;
    std::string computer;  // for other_computer
    std::string since;     // "08:30", or "31/10 08:30" on another day
};

// The line that says who holds the folder, e.g. «Τρέχει ήδη κατέβασμα στον υπολογιστή
// «PC-A» (από 08:30).»
std::string holder_text(const LockHolder& holder);

enum class LockVerdict { gone, busy, stale };
struct LockJudgement {
    LockVerdict verdict = LockVerdict::gone;
    LockHolder holder;     // busy
    std::string takeover;  // stale: the line that says it is taken over
};

// Judges the lock file at `path` at the moment `now`.
LockJudgement judge_lock(const std::filesystem::path& path, const LockRules& rules,
                         std::filesystem::file_time_type now = std::filesystem::file_time_type::clock::now());

// The lock of one job, from its taking to its release. While held, a thread of its own
// refreshes the file's time every refresh_interval: the job's own thread may wait for
// minutes at a stretch (a myDATA page, the renderer's watchdog, a paced host), and
// another computer must never see a running job's lock as forgotten. The refresh also
// watches: a lock that now names another holder was taken over (this computer went a
// lease without refreshing it, asleep or cut off from the share), and `on_lost` is told.
class RunLock {
public:
    using LostHandler = std::function<void(const std::string& message)>;

    RunLock(std::filesystem::path base_dir, std::string_view note, LockRules rules, LostHandler on_lost = {});
    RunLock(const std::filesystem::path& base_dir, std::string_view note, LostHandler on_lost = {});
    ~RunLock();
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

    bool held() const { return held_; }
    // Who holds it, when not held.
    const LockHolder& holder() const { return holder_; }
    // Whether it was taken over while held.
    bool lost() const { return lost_; }
    // Stops the refresh and deletes the file when it still is this job's; errors ignored.
    void release();

private:
    void refresh_until_released(std::chrono::milliseconds every);
    void take(std::string_view note);

    std::filesystem::path path_;
    LockRules rules_;
    LostHandler on_lost_;
    std::string line_;  // what this job wrote; empty when the file could not be written
    bool held_ = false;
    LockHolder holder_;
    std::atomic<bool> lost_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread refresher_;
};

// What a refused job says before its own refusal line: who holds the folder, logged and,
// for the window's status line, in a `lock_busy` event (`holder`: the same text).
void report_lock_holder(const LockHolder& holder);

// The lost-lock handler of a worker: logs the message and ends the process with status 1
// at once, as a stop does, so that nothing it would still write can undo the new
// holder's work.
void end_run_on_lost_lock(const std::string& message);

// Whether the lock of `base_dir` names process `pid` of this computer in its current
// start: the window's own worker, whose lock a stop may remove.
bool lock_names_process(const std::filesystem::path& base_dir, platform::Pid pid, const Computer& computer);

// Whether a process with this id exists.
bool process_alive(platform::Pid pid);

}  // namespace kivotos::office

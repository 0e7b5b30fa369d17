/*
 * Checks the lock file that keeps two processes from working in the same folder. A live process
 * named in the file blocks whatever the file's age, an ended one is replaced at once, and a file
 * without a readable pid is judged by its age. The tests use real processes as holders: the parent
 * as a live one and a forked, already reaped child as an ended one. They call acquire_lock and
 * then look at the file, the holder and the log. The last test lets six processes race for one
 * stale lock.
 */
#include <gtest/gtest.h>

#include <regex>

#include <sys/wait.h>
#include <unistd.h>

#include "common/output.hpp"
#include "download_invoices/run_lock.hpp"
#include "support/log_lines.hpp"
#include "support/temp_dir.hpp"

namespace kivotos::download {
namespace {

using test::LogCatcher;
using test::TempDir;

// Compared as a whole line. The same text is expected for an ended holder, for this process's own
// number and for an unreadable file that is old enough.
const std::string FORGOTTEN = "Βρέθηκε ξεχασμένο .kivotos.lock από τερματισμένη διεργασία - αγνοείται.";

// The id of a process that has just ended.
platform::Pid ended_pid() {
    const pid_t child = fork();
    // _exit leaves without running the test program's exit handlers or flushing its copied output
    // buffers a second time.
    if (child == 0) _exit(0);
    int status = 0;
    // Until it is waited for, an ended child remains as a zombie whose pid still exists and would
    // look alive.
    waitpid(child, &status, 0);
    return child;
}

void age_file(const std::filesystem::path& p, std::chrono::minutes by) {
    std::filesystem::last_write_time(p, std::filesystem::file_time_type::clock::now() - by);
}

TEST(RunLock, LineNamesThisProcessTimeAndNote) {
    TempDir dir;
    LogCatcher log;
    ASSERT_TRUE(acquire_lock(dir.path(), DOWNLOAD_LOCK_NOTE));
    const std::string line = dir.read(".kivotos.lock");
    // The match covers the whole file, so the lock is one line with a closing line feed and
    // nothing after it.
    EXPECT_TRUE(std::regex_match(
        line, std::regex("pid=" + std::to_string(platform::current_pid()) +
                         R"( started=\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d \(κατέβασμα παραστατικών\)\n)")))
        << line;
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(lock_holder(dir.path()), platform::current_pid());
    release_lock(dir.path());
    EXPECT_FALSE(std::filesystem::exists(dir / ".kivotos.lock"));
    release_lock(dir.path());  // a missing lock is fine
}

TEST(RunLock, LiveHolderBlocksWhateverTheAge) {
    TempDir dir;
    // The parent is a live process other than this one; this process's own pid would not do, since
    // a lock naming it is taken over.
    const std::string held =
        "pid=" + std::to_string(getppid()) + " started=2020-01-01T00:00:00 (Άντληση περιόδου - Α)\n";
    dir.write(".kivotos.lock", held);
    // The age is set after writing, because writing renews the time. Thirty days is far beyond the
    // three hours that apply to an unreadable holder.
    age_file(dir / ".kivotos.lock", std::chrono::hours(24 * 30));
    EXPECT_FALSE(acquire_lock(dir.path(), "note"));
    EXPECT_EQ(dir.read(".kivotos.lock"), held);
}

TEST(RunLock, EndedHolderIsTakenOverAtOnce) {
    TempDir dir;
    dir.write(".kivotos.lock", "pid=" + std::to_string(ended_pid()) + " started=2026-06-01T10:00:00 x\n");
    LogCatcher log;
    ASSERT_TRUE(acquire_lock(dir.path(), "(new)"));
    EXPECT_EQ(log.lines(), std::vector<std::string>{FORGOTTEN});
    EXPECT_EQ(lock_holder(dir.path()), platform::current_pid());
    // Nothing is left beside it from the takeover.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1);
}

TEST(RunLock, ATakeoverLeftHalfDoneByAnEndedTakerDoesNotBlockTheNextRun) {
    // A run killed while replacing a stale lock leaves its takeover guard behind.
    TempDir dir;
    dir.write(".kivotos.lock", "pid=" + std::to_string(ended_pid()) + " started=2026-06-01T10:00:00 x\n");
    dir.write(".kivotos.lock.takeover", "pid=" + std::to_string(ended_pid()) + " started=2026-06-01T10:00:01 takeover\n");
    LogCatcher log;
    // Both the lock and the guard name ended processes. The time limit shows that the taker sees
    // this from the guard's pid and does not wait for the guard to grow old.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(acquire_lock(dir.path(), "(new)"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(lock_holder(dir.path()), platform::current_pid());
    EXPECT_FALSE(std::filesystem::exists(dir / ".kivotos.lock.takeover"));
}

TEST(RunLock, LockNamingThisVeryProcessIsTakenOver) {
    TempDir dir;
    // This process has not locked the folder yet, so its number must stem from an earlier process
    // that had the same pid. The lock therefore separates processes, not callers within one.
    dir.write(".kivotos.lock", "pid=" + std::to_string(platform::current_pid()) + " started=x y\n");
    LogCatcher log;
    EXPECT_TRUE(acquire_lock(dir.path(), "n"));
    EXPECT_EQ(log.lines(), std::vector<std::string>{FORGOTTEN});
}

TEST(RunLock, UnreadableHolderBlocksForThreeHoursThenIsTakenOver) {
    // None of these gives a pid: a blank right after "pid=", letters behind the digits, an empty
    // file, or no "pid=" at all.
    for (const char* garbage : {"garbage", "pid= 123", "pid=12ab", "", "started=now"}) {
        TempDir dir;
        dir.write(".kivotos.lock", garbage);
        // 179 and 181 minutes lie on either side of the three-hour limit, with a minute to spare
        // for the time the test itself takes.
        age_file(dir / ".kivotos.lock", std::chrono::minutes(179));
        EXPECT_FALSE(acquire_lock(dir.path(), "n")) << garbage;
        age_file(dir / ".kivotos.lock", std::chrono::minutes(181));
        LogCatcher log;
        EXPECT_TRUE(acquire_lock(dir.path(), "n")) << garbage;
        EXPECT_EQ(log.lines(), std::vector<std::string>{FORGOTTEN});
    }
}

TEST(RunLock, PidIsTheNumberAfterTheFirstPidUpToWhiteSpace) {
    EXPECT_EQ(lock_pid_in("pid=42 started=x"), 42);
    // The first "pid=" counts even in the middle of the text, and the tab ends its number, so the
    // later 8 is ignored.
    EXPECT_EQ(lock_pid_in("junk pid=7\tpid=8"), 7);
    EXPECT_EQ(lock_pid_in("pid=9"), 9);
    EXPECT_FALSE(lock_pid_in("pid=x9").has_value());
    EXPECT_FALSE(lock_pid_in("pid=").has_value());
    EXPECT_FALSE(lock_pid_in("id=9").has_value());
}

TEST(ProcessAlive, TellsLiveFromEnded) {
    EXPECT_TRUE(process_alive(platform::current_pid()));
    EXPECT_FALSE(process_alive(ended_pid()));
    // To the system's kill call, zero and negative numbers stand for process groups, so they must
    // be refused and not probed.
    EXPECT_FALSE(process_alive(0));
    EXPECT_FALSE(process_alive(-5));
}

// Several takers released at the same moment against a stale lock: exactly one wins.
// Every taker stays alive until all have tried, so a winner is never a gone process.
TEST(RunLock, RacingTakersCannotBothHoldIt) {
    for (int trial = 0; trial < 5; ++trial) {
        TempDir dir;
        dir.write(".kivotos.lock", "pid=" + std::to_string(ended_pid()) + " started=x stale\n");
        // Closing go starts the children, results carries one letter from each, and closing done
        // lets them exit.
        int go[2], results[2], done[2];
        ASSERT_EQ(pipe(go), 0);
        ASSERT_EQ(pipe(results), 0);
        ASSERT_EQ(pipe(done), 0);
        std::vector<pid_t> children;
        for (int i = 0; i < 6; ++i) {
            const pid_t c = fork();
            if (c == 0) {
                // A read sees the end of a pipe only when every write end is closed, so each child
                // must drop its own copies or none would be released.
                close(go[1]);
                close(results[0]);
                close(done[1]);
                char b;
                (void)!read(go[0], &b, 1);
                // Keeps the takeover message of the child out of the test output.
                ScopedLineSink quiet([](std::string_view) {});
                const char won = acquire_lock(dir.path(), "race") ? 'W' : 'L';
                (void)!write(results[1], &won, 1);
                (void)!read(done[0], &b, 1);  // until every taker has tried
                _exit(0);
            }
            children.push_back(c);
        }
        close(go[0]);
        // With the parent's write end closed, a child that dies early makes the read below return
        // 0 and fail instead of waiting without end.
        close(results[1]);
        close(done[0]);
        close(go[1]);  // releases every child at once
        int winners = 0;
        for (std::size_t i = 0; i < children.size(); ++i) {
            char r = 0;
            ASSERT_EQ(read(results[0], &r, 1), 1);
            winners += r == 'W';
        }
        // Must come before waitpid, since the children exit only after this pipe closes.
        close(done[1]);
        close(results[0]);
        for (pid_t c : children) waitpid(c, nullptr, 0);
        EXPECT_EQ(winners, 1) << "trial " << trial;
    }
}

}  // namespace
}  // namespace kivotos::download

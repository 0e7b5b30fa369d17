/*
 * Checks who may take the lock file of a folder, when a lock left behind may be replaced, and what
 * its holder does meanwhile. Most tests plant a .kivotos.lock with a chosen holder line, set its
 * modification time back, and then either judge it or build a RunLock over it. The verdict rests
 * on the computer and boot named in the line, on whether the process lives, and on the file's age
 * against the lease. Later tests let a held lock's refresher run, race forked takers for one stale
 * lock, and try ShortLock, which waits for its holder instead of refusing at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <regex>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "common/dates.hpp"
#include "common/output.hpp"
#include "office/run_lock.hpp"
#include "office/short_lock.hpp"
#include "support/log_lines.hpp"
#include "support/temp_dir.hpp"

namespace kivotos::office {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::LogCatcher;
using test::TempDir;

const std::string FORGOTTEN = "Βρέθηκε ξεχασμένο .kivotos.lock από τερματισμένη διεργασία - αγνοείται.";

// The id of a process that has just ended.
platform::Pid ended_pid() {
    // The child must be waited for: until it is reaped, an ended process keeps its number and can
    // still look alive to a probe.
    const pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

// Only the file's time moves, not the text in it. Call it after writing the file, since a write
// sets the time to now again.
void age_file(const fs::path& p, std::chrono::seconds by) {
    fs::last_write_time(p, fs::file_time_type::clock::now() - by);
}

// This computer as the tests see it, and the rules of a folder that is (or is not) on a
// share.
const Computer PC_A{"PC-A", "boot-1"};
// The default lease of 600 s is what the ages below are measured against: 540 s is within it, 601
// s is past it.
LockRules rules_of(const Computer& computer, bool shared = false, std::chrono::seconds lease = 600s) {
    LockRules rules;
    rules.computer = computer;
    rules.lease = lease;
    rules.shared_folder = shared;
    return rules;
}

// The started= time is the present one even where the test then ages the file, so a stale verdict
// by age must come from the file's time.
std::string line_of(platform::Pid pid, const Computer& computer, std::string_view note = "(κατέβασμα)") {
    return holder_line(pid, local_iso_seconds(), computer, note);
}

TEST(RunLock, LineNamesTheProcessFirstThenTheComputerAndItsStart) {
    TempDir dir;
    LogCatcher log;
    {
        // The inner block ends the lock's life before the last check, which expects its destructor
        // to have removed the file.
        RunLock lock(dir.path(), DOWNLOAD_LOCK_NOTE, rules_of(PC_A));
        ASSERT_TRUE(lock.held());
        const std::string line = dir.read(".kivotos.lock");
        EXPECT_TRUE(std::regex_match(
            line,
            std::regex(
                "pid=" + std::to_string(platform::current_pid()) +
                R"( started=\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d host=PC-A boot=boot-1 \(κατέβασμα παραστατικών\)\n)")))
            << line;
        // What an older version reads of it: the number after the first "pid=".
        EXPECT_EQ(pid_in(line), platform::current_pid());
        // Taking a free folder logs nothing; the line about a forgotten lock belongs to a
        // takeover.
        EXPECT_TRUE(log.lines().empty());
        EXPECT_TRUE(lock_names_process(dir.path(), platform::current_pid(), PC_A));
        // The process number alone is not enough: the same number on another computer, or on this
        // one in another boot, is another process.
        EXPECT_FALSE(lock_names_process(dir.path(), platform::current_pid(), Computer{"PC-B", "boot-1"}));
        EXPECT_FALSE(lock_names_process(dir.path(), platform::current_pid(), Computer{"PC-A", "boot-2"}));
    }
    EXPECT_FALSE(fs::exists(dir / ".kivotos.lock"));
}

TEST(RunLock, HolderLinesOfEveryVersionAreRead) {
    // Fields are found by their names. The note in brackets is not part of them, so words inside
    // it cannot pass for a host.
    const HolderLine now =
        parse_holder_line("pid=42 started=2026-06-01T08:30:00 host=PC-A boot=b1 (κατέβασμα)\n");
    EXPECT_EQ(now.pid, 42);
    EXPECT_EQ(now.started, "2026-06-01T08:30:00");
    EXPECT_EQ(now.computer, "PC-A");
    EXPECT_EQ(now.boot, "b1");
    // An older version's line names no computer, and its note is never read as one.
    const HolderLine old = parse_holder_line("pid=7 started=2026-06-01T08:30:00 (μετονομασία host=X)\n");
    EXPECT_EQ(old.pid, 7);
    EXPECT_EQ(old.computer, "");
    EXPECT_EQ(parse_holder_line("812 2026-08-10T09:15:02").computer, "");

    EXPECT_EQ(pid_in("pid=42 started=x"), 42);
    // The first "pid=" counts and a tab ends its number, so this gives 7 and not 8.
    EXPECT_EQ(pid_in("junk pid=7\tpid=8"), 7);
    EXPECT_EQ(pid_in("pid=9"), 9);
    EXPECT_FALSE(pid_in("pid=x9").has_value());
    EXPECT_FALSE(pid_in("pid=").has_value());
    EXPECT_FALSE(pid_in("id=9").has_value());
    // A name is written as one word, whatever it holds.
    EXPECT_EQ(lock_word(" PC A\tB "), "PC_A_B");
    // The names match whatever their case, and the boot is not compared here: x differs from
    // boot-1 and the answer is still yes.
    EXPECT_TRUE(on_computer(parse_holder_line("pid=1 host=pc-a boot=x"), PC_A));
}

// How each kind of lock is judged, by whom, at what age.
TEST(RunLock, EachLockIsJudgedByItsComputerItsStartAndItsAge) {
    // The parent serves as a live process that is not this one. The test's own number would not
    // do, as a lock naming the taker itself is taken over.
    const platform::Pid live = getppid();
    const platform::Pid gone = ended_pid();
    const Computer other{"PC-B", "boot-9"};
    const std::string old_line = "pid=" + std::to_string(live) + " started=2026-06-01T08:30:00 (κατέβασμα)\n";
    const std::string old_gone = "pid=" + std::to_string(gone) + " started=2026-06-01T08:30:00 (κατέβασμα)\n";
    struct Case {
        const char* what;
        std::string line;
        std::chrono::seconds age;
        bool shared;
        LockVerdict verdict;
        // Compared only for a busy verdict; the stale cases leave it at its default.
        LockHolder::Where where;
    };
    const std::vector<Case> cases = {
        {"this computer, live process, a month old", line_of(live, PC_A), 720h, false, LockVerdict::busy,
         LockHolder::Where::this_computer},
        {"this computer, ended process, fresh", line_of(gone, PC_A), 0s, true, LockVerdict::stale, {}},
        {"this computer in an earlier start, its number alive now",
         line_of(live, Computer{"PC-A", "boot-0"}),
         0s,
         true,
         LockVerdict::stale,
         {}},
        {"this computer, its start unknown then: judged by its process", line_of(live, Computer{"PC-A", ""}),
         0s, true, LockVerdict::busy, LockHolder::Where::this_computer},
        {"another computer, refreshed a minute ago", line_of(live, other), 60s, true, LockVerdict::busy,
         LockHolder::Where::other_computer},
        {"another computer, refreshed 9 minutes ago, its number gone here", line_of(gone, other), 540s, true,
         LockVerdict::busy, LockHolder::Where::other_computer},
        {"another computer, silent for the lease", line_of(live, other), 601s, true, LockVerdict::stale, {}},
        {"an older version, live process here", old_line, 720h, false, LockVerdict::busy,
         LockHolder::Where::this_computer},
        {"an older version, ended, local folder", old_gone, 0s, false, LockVerdict::stale, {}},
        {"an older version, ended, a share, younger than the lease", old_gone, 300s, true, LockVerdict::busy,
         LockHolder::Where::unknown_computer},
        {"an older version, ended, a share, older than the lease",
         old_gone,
         601s,
         true,
         LockVerdict::stale,
         {}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        dir.write(".kivotos.lock", c.line);
        // Must follow the write, which would otherwise make each lock look fresh.
        age_file(dir / ".kivotos.lock", c.age);
        const LockJudgement j = judge_lock(lock_path(dir.path()), rules_of(PC_A, c.shared));
        EXPECT_EQ(j.verdict, c.verdict) << c.what;
        if (c.verdict == LockVerdict::busy) {
            EXPECT_EQ(j.holder.where, c.where) << c.what;
        }
    }
}

TEST(RunLock, TheRefusalNamesTheComputerThatHoldsTheFolder) {
    TempDir dir;
    // Starting the line today makes the refusal give the hour alone, "08:30"; the date is added
    // for another day.
    const std::string line = "pid=" + std::to_string(getppid()) + " started=" + today_iso() +
                             "T08:30:00 host=PC-B boot=x (κατέβασμα παραστατικών)\n";
    dir.write(".kivotos.lock", line);
    RunLock lock(dir.path(), "(new)", rules_of(PC_A, true));
    EXPECT_FALSE(lock.held());
    EXPECT_EQ(holder_text(lock.holder()), "Τρέχει ήδη κατέβασμα στον υπολογιστή «PC-B» (από 08:30).");
    // A refused taker leaves the holder's file as it was, byte for byte.
    EXPECT_EQ(dir.read(".kivotos.lock"), line);
    // Another day's start says the day too.
    EXPECT_EQ(holder_text({LockHolder::Where::this_computer, "", "31/10 08:30"}),
              "Τρέχει ήδη κατέβασμα σε αυτόν τον υπολογιστή (από 31/10 08:30).");
}

TEST(RunLock, AnotherComputersForgottenLockIsTakenOverNamingIt) {
    TempDir dir;
    dir.write(".kivotos.lock", line_of(getppid(), Computer{"PC-B", "x"}));
    // 11 minutes are 660 s, past the lease of 600 s. The process number is alive here, but it
    // belongs to PC-B and so does not count.
    age_file(dir / ".kivotos.lock", 11min);
    LogCatcher log;
    RunLock lock(dir.path(), "(new)", rules_of(PC_A, true));
    ASSERT_TRUE(lock.held());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(
        std::regex_match(log.lines()[0], std::regex("Βρέθηκε ξεχασμένο \\.kivotos\\.lock από τον υπολογιστή "
                                                    "«PC-B», χωρίς ανανέωση από .+ - αγνοείται\\.")))
        << log.lines()[0];
    EXPECT_TRUE(lock_names_process(dir.path(), platform::current_pid(), PC_A));
}

TEST(RunLock, EndedHolderIsTakenOverAtOnce) {
    TempDir dir;
    dir.write(".kivotos.lock", "pid=" + std::to_string(ended_pid()) + " started=2026-06-01T10:00:00 x\n");
    LogCatcher log;
    // The file is only just written and the folder is not shared, so the ended process settles it
    // without any wait for the lease.
    RunLock lock(dir.path(), "(new)", rules_of(PC_A));
    ASSERT_TRUE(lock.held());
    EXPECT_EQ(log.lines(), std::vector<std::string>{FORGOTTEN});
    EXPECT_TRUE(lock_names_process(dir.path(), platform::current_pid(), PC_A));
    // Nothing is left beside it from the takeover.
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir.path())) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1);
}

TEST(RunLock, ATakeoverLeftHalfDoneByAnEndedTakerDoesNotBlockTheNextRun) {
    // A run killed while replacing a stale lock leaves its takeover guard behind.
    TempDir dir;
    dir.write(".kivotos.lock", "pid=" + std::to_string(ended_pid()) + " started=2026-06-01T10:00:00 x\n");
    // The guard names the real computer, not the PC_A of the rules, and its process has ended, so
    // it can be dismissed without waiting.
    dir.write(".kivotos.lock.takeover", holder_line(ended_pid(), "2026-06-01T10:00:01", this_computer(), ""));
    LogCatcher log;
    const auto start = std::chrono::steady_clock::now();
    RunLock lock(dir.path(), "(new)", rules_of(PC_A));
    ASSERT_TRUE(lock.held());
    // Under a second in all shows that the leftover guard was not waited out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_FALSE(fs::exists(dir / ".kivotos.lock.takeover"));
}

TEST(RunLock, LockNamingThisVeryProcessIsTakenOver) {
    TempDir dir;
    // Process numbers are used again, so an earlier run may have had this one. The process asking
    // for the lock does not hold it yet, so the line cannot mean a live holder.
    dir.write(".kivotos.lock", "pid=" + std::to_string(platform::current_pid()) + " started=x y\n");
    LogCatcher log;
    RunLock lock(dir.path(), "n", rules_of(PC_A));
    EXPECT_TRUE(lock.held());
    EXPECT_EQ(log.lines(), std::vector<std::string>{FORGOTTEN});
}

TEST(RunLock, UnreadableHolderBlocksForThreeHoursThenIsTakenOver) {
    // None of these yields a process number: a blank follows "pid=", letters follow the digits, or
    // there is no "pid=" at all. With nobody to ask about, only the age can decide.
    for (const char* garbage : {"garbage", "pid= 123", "pid=12ab", "", "started=now"}) {
        TempDir dir;
        dir.write(".kivotos.lock", garbage);
        // 179 and 181 minutes lie on either side of three hours. The first is far past the 600 s
        // lease and still blocks, so the lease does not apply to a holder that cannot be read.
        age_file(dir / ".kivotos.lock", 179min);
        {
            RunLock lock(dir.path(), "n", rules_of(PC_A, true));
            EXPECT_FALSE(lock.held()) << garbage;
            EXPECT_EQ(lock.holder().where, LockHolder::Where::unreadable);
        }
        // The refused lock above has been destroyed by now and must have left the file, or there
        // would be nothing here to age.
        age_file(dir / ".kivotos.lock", 181min);
        LogCatcher log;
        RunLock lock(dir.path(), "n", rules_of(PC_A, true));
        EXPECT_TRUE(lock.held()) << garbage;
        EXPECT_EQ(log.lines(), std::vector<std::string>{FORGOTTEN});
    }
}

// A holder keeps its lock fresh on a thread of its own, so another computer never sees a
// running job's lock as forgotten, however long the job's own thread is busy.
TEST(RunLock, AHeldLockIsRefreshedWhileItsJobRuns) {
    TempDir dir;
    RunLock lock(dir.path(), "(κατέβασμα)", rules_of(PC_A, true, 2s));
    ASSERT_TRUE(lock.held());
    // The interval is a tenth of the lease in both: 2 s gives 200 ms, 600 s gives 60 s. A holder
    // can thus miss several refreshes before others see its lock as stale.
    EXPECT_EQ(refresh_interval(2s), 200ms);
    EXPECT_EQ(refresh_interval(600s), 1min);
    const std::string line = dir.read(".kivotos.lock");
    // An hour back is far past the 2 s lease, so PC-B sees the lock as stale until the refresher
    // sets its time again.
    age_file(dir / ".kivotos.lock", 1h);
    const auto other = rules_of(Computer{"PC-B", "x"}, true, 2s);
    EXPECT_EQ(judge_lock(lock_path(dir.path()), other).verdict, LockVerdict::stale);
    // Leaves room for three refreshes at 200 ms, while staying under the lease.
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(judge_lock(lock_path(dir.path()), other).verdict, LockVerdict::busy);
    EXPECT_EQ(dir.read(".kivotos.lock"), line);  // only its time changes
    EXPECT_FALSE(lock.lost());
}

// A holder that went a lease without refreshing (asleep, cut off from the share) finds
// its lock taken over: it is told, stops refreshing, and never removes the new one.
TEST(RunLock, ALockTakenOverMeanwhileIsLostAndLeftToItsNewHolder) {
    TempDir dir;
    // Set on the refresher's thread and polled on this one, hence atomic; the message has the
    // mutex.
    std::atomic<bool> told{false};
    std::string message;
    std::mutex m;
    auto lock = std::make_unique<RunLock>(dir.path(), "(κατέβασμα)", rules_of(PC_A, true, 1s),
                                          [&](const std::string& text) {
                                              std::lock_guard g(m);
                                              // Stored before told is set, so a test that sees
                                              // told also finds the text in place.
                                              message = text;
                                              told = true;
                                          });
    ASSERT_TRUE(lock->held());
    const std::string theirs = line_of(getppid(), Computer{"PC-B", "x"});
    // Writing over the file stands for a takeover by PC-B; the refresher notices that the line is
    // no longer its own.
    dir.write(".kivotos.lock", theirs);
    // Gives the refresher up to 100 waits of 20 ms, two seconds, and stops as soon as it has told.
    for (int i = 0; i < 100 && !told; ++i) std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(told);
    EXPECT_TRUE(lock->lost());
    {
        std::lock_guard g(m);
        EXPECT_NE(message.find("«PC-B»"), std::string::npos) << message;
    }
    // The destructor runs while the file names PC-B, and must not remove it.
    lock.reset();
    EXPECT_EQ(dir.read(".kivotos.lock"), theirs);
}

TEST(RunLock, ALockDeletedWhileHeldIsWrittenAgain) {
    TempDir dir;
    LogCatcher log;  // the line is written from the refresher: read only after it stops
    {
        RunLock lock(dir.path(), "(κατέβασμα)", rules_of(PC_A, true, 1s));
        ASSERT_TRUE(lock.held());
        const std::string line = dir.read(".kivotos.lock");
        fs::remove(dir / ".kivotos.lock");
        // A missing file is not a takeover: no other holder is named, so the refresher puts the
        // same line back and the lock is not lost.
        for (int i = 0; i < 100 && !fs::exists(dir / ".kivotos.lock"); ++i) std::this_thread::sleep_for(20ms);
        EXPECT_EQ(dir.read(".kivotos.lock"), line);
        EXPECT_FALSE(lock.lost());
    }
    EXPECT_FALSE(fs::exists(dir / ".kivotos.lock"));
}

TEST(ProcessAlive, TellsLiveFromEnded) {
    EXPECT_TRUE(process_alive(platform::current_pid()));
    EXPECT_FALSE(process_alive(ended_pid()));
    // Zero and negative numbers must be turned away before any probe: kill() takes them as process
    // groups, and 0 would find the caller's own.
    EXPECT_FALSE(process_alive(0));
    EXPECT_FALSE(process_alive(-5));
}

// Several takers released at the same moment against a stale lock: exactly one wins.
// Every taker stays alive until all have tried, so a winner is never a gone process.
TEST(RunLock, RacingTakersCannotBothHoldIt) {
    for (int trial = 0; trial < 5; ++trial) {
        TempDir dir;
        dir.write(".kivotos.lock", "pid=" + std::to_string(ended_pid()) + " started=x stale\n");
        // go starts the takers together, results brings back one byte from each, and done keeps
        // them alive until all six have answered.
        int go[2], results[2], done[2];
        ASSERT_EQ(pipe(go), 0);
        ASSERT_EQ(pipe(results), 0);
        ASSERT_EQ(pipe(done), 0);
        std::vector<pid_t> children;
        for (int i = 0; i < 6; ++i) {
            const pid_t c = fork();
            if (c == 0) {
                // A child keeping its copy of go[1] or done[1] would hold its own reads open, and
                // they would never end.
                close(go[1]);
                close(results[0]);
                close(done[1]);
                char b;
                (void)!read(go[0], &b, 1);
                // Swallows the takeover's log line, which would otherwise be printed from the
                // children.
                ScopedLineSink quiet([](std::string_view) {});
                RunLock lock(dir.path(), "race", rules_of(PC_A));
                const char won = lock.held() ? 'W' : 'L';
                (void)!write(results[1], &won, 1);
                (void)!read(done[0], &b, 1);  // until every taker has tried
                // Leaves without destructors, so neither the winner's lock nor the copied TempDir
                // removes files that the parent still owns.
                _exit(0);
            }
            children.push_back(c);
        }
        close(go[0]);
        close(results[1]);
        close(done[0]);
        close(go[1]);  // releases every child at once
        int winners = 0;
        // All six answers are read before done is closed. Closing it sooner would let a winner
        // exit, and a slower taker could then rightly take over its lock.
        for (std::size_t i = 0; i < children.size(); ++i) {
            char r = 0;
            ASSERT_EQ(read(results[0], &r, 1), 1);
            winners += r == 'W';
        }
        close(done[1]);
        close(results[0]);
        for (pid_t c : children) waitpid(c, nullptr, 0);
        EXPECT_EQ(winners, 1) << "trial " << trial;
    }
}

TEST(ShortLock, WaitsForItsHolderAndBreaksOnlyAnAbandonedOne) {
    TempDir dir;
    const fs::path file = dir / "x.lock";
    {
        ShortLock first(file);
        ASSERT_TRUE(first.held());
        // Held by a live writer: the second one gives up after its wait.
        const auto start = std::chrono::steady_clock::now();
        // The wait is 300 ms, and a lock is abandoned only after 5 s unchanged, so the wait runs
        // out first. That both belong to this process does not let the second one in.
        ShortLock second(file, 300ms, 5s);
        EXPECT_FALSE(second.held());
        EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
    }
    EXPECT_FALSE(fs::exists(file));

    // Left by an ended process of this computer: taken at once.
    dir.write("x.lock", holder_line(ended_pid(), local_iso_seconds(), this_computer(), ""));
    {
        ShortLock taken(file, 300ms, 5s);
        EXPECT_TRUE(taken.held());
    }
    // Left by another computer, whose process cannot be asked: taken once it has stayed
    // unchanged for a while, by this computer's own clock.
    dir.write("x.lock", holder_line(getppid(), local_iso_seconds(), Computer{"PC-B", "x"}, ""));
    const auto start = std::chrono::steady_clock::now();
    // The times are the other way round: 300 ms unchanged is reached well within the 2 s wait, so
    // the lock is taken before the wait ends.
    ShortLock taken(file, 2s, 300ms);
    EXPECT_TRUE(taken.held());
    // The lower bound shows that the foreign lock was watched first and not broken on sight.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
}

}  // namespace
}  // namespace kivotos::office

/*
 * These tests start real processes and check how the platform functions find, name and kill them.
 * The fixture reads /proc to list the whole process tree independently of the functions under
 * test. Because orphans are handed to this process, a process that escapes a kill still shows up
 * among its descendants. Each test ends with the remaining descendants killed and the finished
 * children collected, so that the next one can count from a clean tree. Starting a program takes
 * effect with a delay, so the tests poll for the expected state before they assert on it.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>

#include <algorithm>
#include <climits>
#include <map>
#include <set>

#include "platform/helpers.hpp"
#include "platform/platform.hpp"

namespace kivotos::platform {
namespace {

using namespace test_platform;

// Every process a test starts, and every orphan of theirs (this process adopts them as
// a sub-reaper), is a descendant of this process; the fixture checks the whole tree.
class Processes : public ::testing::Test {
protected:
    // Without this, an orphan would be handed to init and vanish from the tree that descendants_of
    // walks.
    static void SetUpTestSuite() { prctl(PR_SET_CHILD_SUBREAPER, 1); }

    // The kill comes first, because reap_all collects only children that have already ended.
    void TearDown() override {
        for (long pid : descendants_of(getpid())) kill(static_cast<pid_t>(pid), SIGKILL);
        reap_all();
    }

    // Walks breadth first from root and leaves root itself out. With 11 and 12 under 10, and 13
    // under 11, the result for 10 is 11, 12, 13.
    static std::vector<long> descendants_of(long root) {
        std::multimap<long, long> children;  // read the table once, then walk it
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const auto name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            long pid = std::stol(name);
            auto s = stat_of(pid);
            // A process can end between the listing and this read, so a missing stat is skipped.
            // Zombies are left out because they no longer run.
            if (s && s->state != 'Z') children.emplace(s->ppid, pid);
        }
        std::vector<long> found;
        std::vector<long> queue{root};
        // The queue grows inside the loop, so it is walked by index; a push_back may invalidate
        // iterators.
        for (size_t i = 0; i < queue.size(); ++i) {
            auto [lo, hi] = children.equal_range(queue[i]);
            for (auto it = lo; it != hi; ++it) {
                queue.push_back(it->second);
                found.push_back(it->second);
            }
        }
        return found;
    }

    // WNOHANG makes waitpid return 0 when the remaining children still run, and it returns -1 when
    // there are none, so the loop never blocks.
    static void reap_all() {
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
    }
};

TEST_F(Processes, ExistsForLiveProcessesOnly) {
    EXPECT_TRUE(process_exists(current_pid()));
    EXPECT_TRUE(process_exists(1));

    pid_t sleeper = start({"/bin/sleep", "300"});
    ASSERT_GT(sleeper, 0);
    EXPECT_TRUE(process_exists(sleeper));

    // An ended child that has not been collected yet is a zombie: it no longer runs.
    pid_t quick = start({"/bin/true"});
    // The child stays a zombie until the waitpid below, so this state cannot be missed.
    ASSERT_TRUE(wait_until([&] { return stat_of(quick) && stat_of(quick)->state == 'Z'; }));
    EXPECT_FALSE(process_exists(quick));
    waitpid(quick, nullptr, 0);
    EXPECT_FALSE(process_exists(quick));

    kill(sleeper, SIGKILL);
    waitpid(sleeper, nullptr, 0);
    EXPECT_FALSE(process_exists(sleeper));

    // To kill(), 0 means the caller's own group, -1 every process it may signal, and other
    // negative numbers a group. INT_MAX + 1 does not fit a pid_t and would turn negative in a
    // narrowing cast.
    for (Pid bad : {Pid{0}, Pid{-1}, Pid{-static_cast<Pid>(getpid())}, Pid{INT_MAX} + 1})
        EXPECT_FALSE(process_exists(bad)) << bad;
}

TEST_F(Processes, KillTreeEndsEveryDescendantAndNothingElse) {
    // sh -> { sleep, sh -> { sleep, sleep }, sleep }
    pid_t root = start({"/bin/sh", "-c", "sleep 300 & (sleep 300 & sleep 300 & wait) & sleep 300 & wait"});
    pid_t bystander = start({"/bin/sleep", "300"});
    ASSERT_GT(root, 0);
    std::vector<long> tree;
    // The shells fork one by one, so the test waits for the full count: a sleep, the inner shell
    // with its two sleeps, and the last sleep make 1 + 1 + 2 + 1 = 5.
    ASSERT_TRUE(wait_until([&] {
        tree = descendants_of(root);
        return tree.size() == 5;
    })) << tree.size();

    EXPECT_TRUE(kill_process_tree(root));
    EXPECT_TRUE(wait_until([&] { return !running(root); }));
    for (long member : tree) {
        EXPECT_TRUE(wait_until([&] { return !running(member); })) << member;
        EXPECT_FALSE(process_exists(member)) << member;
    }
    // The bystander is a child of the same parent as root, so this fails if the kill reaches
    // beyond root's own subtree.
    EXPECT_TRUE(running(bystander));
    EXPECT_TRUE(process_exists(bystander));
    waitpid(root, nullptr, 0);
}

TEST_F(Processes, KillTreeCatchesChildrenStartedDuringTheKill) {
    // A parent that keeps starting children while it is being ended.
    pid_t root =
        start({"/bin/sh", "-c", "i=0; while [ $i -lt 3000 ]; do sleep 300 & i=$((i+1)); done; wait"});
    // More than 20 of the 3000 children means that the loop is under way, so the kill meets a tree
    // that is still growing. A single snapshot of it would miss the later children.
    ASSERT_TRUE(wait_until([&] { return descendants_of(root).size() > 20; }));
    EXPECT_TRUE(kill_process_tree(root));
    waitpid(root, nullptr, 0);
    // Orphans would have been adopted by this process; none may be left running.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The count starts from this process and not from root, since survivors no longer have root as
    // an ancestor.
    EXPECT_EQ(descendants_of(getpid()).size(), 0u);
}

TEST_F(Processes, KillTreeOfMissingProcessIsSuccessAndOfInvalidIdIsNot) {
    pid_t gone = start({"/bin/true"});
    // Once collected, the id names no process, so there is nothing left to end and the kill counts
    // as done.
    waitpid(gone, nullptr, 0);
    EXPECT_TRUE(kill_process_tree(gone));
    EXPECT_FALSE(kill_process_tree(0));
    EXPECT_FALSE(kill_process_tree(-1));
    EXPECT_FALSE(kill_process_tree(current_pid()));
    EXPECT_TRUE(process_exists(current_pid()));
}

TEST_F(Processes, ChildrenByExecutableNameAreDirectChildrenOnly) {
    pid_t s1 = start({"/bin/sleep", "300"});
    pid_t s2 = start({"/bin/sleep", "301"});
    pid_t other = start({"/usr/bin/tail", "-f", "/dev/null"});
    // The sleep under this shell is a grandchild and must not be listed.
    pid_t shell = start({"/bin/sh", "-c", "sleep 302; true"});
    // The "; true" keeps the shell from replacing itself with sleep, so that sleep stays a
    // separate process below it.
    ASSERT_TRUE(wait_until([&] { return descendants_of(shell).size() == 1; }));

    auto sleeps = child_processes_named(current_pid(), "sleep");
    // Both lists are sorted because the test relies on no particular order.
    std::sort(sleeps.begin(), sleeps.end());
    std::vector<Pid> expected{s1, s2};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sleeps, expected);
    EXPECT_EQ(child_processes_named(current_pid(), "tail"), std::vector<Pid>{other});
    // A longer and a shorter name than "sleep" both find nothing: the whole name has to match.
    EXPECT_TRUE(child_processes_named(current_pid(), "sleepy").empty());
    EXPECT_TRUE(child_processes_named(current_pid(), "slee").empty());
    EXPECT_EQ(child_processes_named(shell, "sleep").size(), 1u);
}

TEST_F(Processes, ExecutableNameOfProcess) {
    pid_t sleeper = start({"/bin/sleep", "300"});
    // Until the exec, the new process still carries the name of this test program, hence the wait.
    ASSERT_TRUE(wait_until([&] { return process_executable_name(sleeper) == "sleep"; }));
    EXPECT_EQ(process_executable_name(current_pid()), "test_platform");
    kill(sleeper, SIGKILL);
    waitpid(sleeper, nullptr, 0);
    EXPECT_EQ(process_executable_name(sleeper), std::nullopt);
}

TEST_F(Processes, CommandLinesOfAnExecutable) {
    // GNU sleep adds up its arguments, so "300 0.1234" is a valid call, and the process id in the
    // marker sets these command lines apart from those of other sleeps on the machine.
    std::string marker = "0." + std::to_string(getpid());
    start({"/bin/sleep", "300", marker});
    // Here "sleep" is only the shell's $0: the word stands in the command line, but the executable
    // is sh.
    start({"/bin/sh", "-c", "sleep 300", "sleep", marker});
    std::optional<std::vector<std::string>> lines;
    auto has_line = [&](const std::string& line) {
        return std::find(lines->begin(), lines->end(), line) != lines->end();
    };
    ASSERT_TRUE(wait_until([&] {
        lines = command_lines_of("sleep");
        // has_line dereferences lines, so the check for a value has to come first.
        return lines && has_line("/bin/sleep 300 " + marker);
    }));
    EXPECT_FALSE(has_line("/bin/sh -c sleep 300 sleep " + marker));
    for (const auto& line : *lines) EXPECT_NE(line.find("sleep"), std::string::npos) << line;

    auto none = command_lines_of("no-such-program-kv");
    // A program that nobody runs gives an empty list, which differs from no value at all.
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());
}

}  // namespace
}  // namespace kivotos::platform

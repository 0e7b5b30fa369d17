#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <set>

#include "platform/helpers.hpp"
#include "platform/pipe_text.hpp"
#include "platform/platform.hpp"

namespace kivotos::platform {
namespace {

using namespace test_platform;

using test_pipes::read_all;

TEST(PipedChild, TalksOverDescriptorsThreeAndFour) {
    auto child = spawn_with_pipes({"/bin/sh", "-c", "cat <&3 >&4"});
    ASSERT_TRUE(child);
    std::string message = "{\"id\":1,\"method\":\"Browser.getVersion\"}\0Ελλάδα";
    ASSERT_TRUE(pipe_write(child->to_child, message));
    // cat ends only at the end of its input, so this end must be closed before the answer is read
    // to its end.
    pipe_close(child->to_child);
    EXPECT_EQ(read_all(child->from_child), message);
    pipe_close(child->from_child);
    EXPECT_EQ(wait_child(child->pid, std::chrono::seconds(10)), 0);
}

// The child's descriptors, looked at from here while it runs.
TEST(PipedChild, GetsNullStandardStreamsThePipesAndNothingElse) {
    int leaked = fcntl(open("/dev/null", O_RDONLY), F_DUPFD, 50);  // not close-on-exec
    ASSERT_GE(leaked, 50);
    auto child = spawn_with_pipes({"sleep", "300"});
    close(leaked);
    ASSERT_TRUE(child);
    auto fd_dir = "/proc/" + std::to_string(child->pid) + "/fd";
    ASSERT_TRUE(wait_until([&] {
        auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(child->pid) + "/exe");
        return exe.filename() == "sleep";
    }));
    // Right after the exec, the program's loader briefly holds its libraries open;
    // a descriptor that came with the child stays for good.
    const std::set<std::string> expected = {"0", "1", "2", "3", "4"};
    std::set<std::string> fds;
    wait_until(
        [&] {
            fds.clear();
            for (auto& e : std::filesystem::directory_iterator(fd_dir)) fds.insert(e.path().filename());
            return fds == expected;
        },
        std::chrono::seconds(3));
    EXPECT_EQ(fds, expected);
    for (const char* fd : {"0", "1", "2"})
        EXPECT_EQ(std::filesystem::read_symlink(fd_dir + "/" + fd), "/dev/null") << fd;
    for (const char* fd : {"3", "4"})
        EXPECT_TRUE(std::filesystem::read_symlink(fd_dir + "/" + fd).string().starts_with("pipe:")) << fd;
    EXPECT_TRUE(kill_process_tree(child->pid));
    wait_child(child->pid, std::chrono::seconds(10));
    pipe_close(child->to_child);
    pipe_close(child->from_child);
}

TEST(PipedChild, LeadsItsOwnProcessGroup) {
    auto child = spawn_with_pipes({"sleep", "300"});
    ASSERT_TRUE(child);
    EXPECT_EQ(getpgid(static_cast<pid_t>(child->pid)), child->pid);
    // A wait that runs out gives no value and leaves the child uncollected, so the later wait can
    // still get its status.
    EXPECT_EQ(wait_child(child->pid, std::chrono::milliseconds(50)), std::nullopt);
    EXPECT_TRUE(kill_process_tree(child->pid));
    // SIGKILL is 9, so the status is 137.
    EXPECT_EQ(wait_child(child->pid, std::chrono::seconds(10)), 128 + SIGKILL);
    pipe_close(child->to_child);
    pipe_close(child->from_child);
}

TEST(PipedChild, ExitStatusAndMissingProgram) {
    auto child = spawn_with_pipes({"sh", "-c", "exit 7"});
    ASSERT_TRUE(child);
    EXPECT_EQ(wait_child(child->pid, std::chrono::seconds(10)), 7);
    pipe_close(child->to_child);
    pipe_close(child->from_child);

    std::string error;
    // A program that cannot be started is reported by the spawn itself, not through an exit status
    // of the child.
    EXPECT_EQ(spawn_with_pipes({"kv-no-such-program"}, &error), std::nullopt);
    EXPECT_NE(error.find("kv-no-such-program"), std::string::npos);
    EXPECT_EQ(spawn_with_pipes({}), std::nullopt);
}

TEST(PipedChild, WritingToAChildThatIsGoneFailsWithoutSignal) {
    auto child = spawn_with_pipes({"true"});
    ASSERT_TRUE(child);
    // Waiting first makes sure that the child's ends of the pipes are closed. A write then meets a
    // pipe without a reader, which by default raises SIGPIPE and would end the whole test program.
    EXPECT_EQ(wait_child(child->pid, std::chrono::seconds(10)), 0);
    EXPECT_FALSE(pipe_write(child->to_child, std::string(100000, 'x')));
    EXPECT_EQ(read_all(child->from_child), "");
    pipe_close(child->to_child);
    pipe_close(child->from_child);
}

}  // namespace
}  // namespace kivotos::platform

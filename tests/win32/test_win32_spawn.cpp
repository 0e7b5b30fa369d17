#include <gtest/gtest.h>

#include <fstream>

#include "../platform/pipe_text.hpp"
#include "platform/platform.hpp"
#include "win32_helpers.hpp"

namespace kivotos::platform {
namespace {

using namespace test_win32;

using test_pipes::read_all;

TEST(PipedChild, TalksOverRuntimeDescriptorsThreeAndFour) {
    auto child = spawn_with_pipes({from_path(self_path()), "--child", "echo"});
    ASSERT_TRUE(child);
    std::string message = std::string("{\"id\":1,\"method\":\"Browser.getVersion\"}\0", 40) + "Ελλάδα";
    ASSERT_TRUE(pipe_write(child->to_child, message));
    pipe_close(child->to_child);
    EXPECT_EQ(read_all(child->from_child), message);
    pipe_close(child->from_child);
    EXPECT_EQ(wait_child(child->pid, std::chrono::seconds(20)), 5);
}

TEST(PipedChild, ArgumentsArriveIntact) {
    // The helper reports its command line through the platform's own reader.
    auto child = spawn_with_pipes(
        {from_path(self_path()), "--child", "sleep", "a b", "q\"uote", "trail\\", "Ελλάδα", ""});
    ASSERT_TRUE(child);
    std::optional<std::vector<std::string>> lines;
    for (int i = 0; i < 200; ++i) {
        lines = command_lines_of(from_path(self_path().filename()));
        if (lines && lines->size() >= 2) break;
        Sleep(50);
    }
    ASSERT_TRUE(lines);
    bool seen = false;
    for (const auto& l : *lines)
        if (l.find("--child sleep \"a b\" \"q\\\"uote\" trail\\ Ελλάδα \"\"") != std::string::npos)
            seen = true;
    EXPECT_TRUE(seen);
    EXPECT_TRUE(kill_process_tree(child->pid));
    EXPECT_EQ(wait_child(child->pid, std::chrono::seconds(10)), 1);
    pipe_close(child->to_child);
    pipe_close(child->from_child);
}

TEST(PipedChild, StartsWithoutAConsoleWindow) {
    auto child = spawn_with_pipes({from_path(self_path()), "--child", "console"});
    ASSERT_TRUE(child);
    pipe_close(child->to_child);
    EXPECT_EQ(read_all(child->from_child), "window=no own-console=yes");
    pipe_close(child->from_child);
    EXPECT_EQ(wait_child(child->pid, std::chrono::seconds(20)), 0);
}

// The flags the window gives QProcess when it starts a worker.
TEST(ConsoleFlags, WorkerStartedWithThemHasNoConsoleWindow) {
    TempFolder dir;
    auto report = dir.path() / L"report.txt";
    PROCESS_INFORMATION pi =
        start(self_path(), L"--child console \"" + report.wstring() + L"\"", no_console_window_flags());
    ASSERT_TRUE(pi.hProcess);
    WaitForSingleObject(pi.hProcess, 20000);
    CloseHandle(pi.hProcess);
    std::ifstream in(report);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "window=no own-console=yes");
}

// The check above can tell: a child started plainly shares this test's console.
TEST(PipedChild, ConsoleCheckTellsASharedConsoleApart) {
    TempFolder dir;
    auto report = dir.path() / L"report.txt";
    PROCESS_INFORMATION pi = start(self_path(), L"--child console \"" + report.wstring() + L"\"", 0);
    ASSERT_TRUE(pi.hProcess);
    WaitForSingleObject(pi.hProcess, 20000);
    CloseHandle(pi.hProcess);
    std::ifstream in(report);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text, "window=no own-console=yes");
    EXPECT_NE(text, "");
}

TEST(PipedChild, MissingProgramAndGoneChild) {
    std::string error;
    EXPECT_EQ(spawn_with_pipes({"kv-no-such-program"}, &error), std::nullopt);
    EXPECT_NE(error.find("kv-no-such-program"), std::string::npos);
    EXPECT_EQ(spawn_with_pipes({}), std::nullopt);

    auto child = spawn_with_pipes({from_path(self_path()), "--child", "nothing"});
    ASSERT_TRUE(child);
    EXPECT_EQ(wait_child(child->pid, std::chrono::seconds(20)), 99);
    EXPECT_FALSE(pipe_write(child->to_child, std::string(100000, 'x')));
    EXPECT_EQ(read_all(child->from_child), "");
    pipe_close(child->to_child);
    pipe_close(child->from_child);
}

}  // namespace
}  // namespace kivotos::platform

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/platform.hpp"
#include "win32_helpers.hpp"

namespace kivotos::platform {
namespace {

using namespace test_win32;

// Every process a test starts is ended when the test ends, whatever happened.
class Processes : public ::testing::Test {
protected:
    std::vector<HANDLE> started;
    TempFolder dir;

    DWORD run(const std::filesystem::path& exe, const std::wstring& args) {
        PROCESS_INFORMATION pi = start(exe, args);
        if (!pi.hProcess) return 0;
        started.push_back(pi.hProcess);
        return pi.dwProcessId;
    }
    // A copy of this program under another name, for look-ups by executable name.
    std::filesystem::path helper() {
        auto p = dir.path() / L"kv-helper.exe";
        if (!std::filesystem::exists(p)) std::filesystem::copy_file(self_path(), p);
        return p;
    }
    void TearDown() override {
        for (HANDLE h : started) {
            for (DWORD pid : descendants_of(GetProcessId(h))) {
                HANDLE c = OpenProcess(PROCESS_TERMINATE, FALSE, pid);
                if (c) TerminateProcess(c, 1), CloseHandle(c);
            }
            TerminateProcess(h, 1);
            WaitForSingleObject(h, 5000);
            CloseHandle(h);
        }
    }
};

bool wait_for(const std::function<bool()>& condition, DWORD ms = 20000) {
    for (DWORD waited = 0; waited < ms; waited += 50) {
        if (condition()) return true;
        Sleep(50);
    }
    return condition();
}

TEST_F(Processes, ExistsForLiveProcessesOnly) {
    EXPECT_TRUE(process_exists(current_pid()));
    DWORD sleeper = run(self_path(), L"--child sleep");
    ASSERT_NE(sleeper, 0u);
    EXPECT_TRUE(process_exists(sleeper));
    // Windows ignores the low bits of an id when opening a process: id+1 is not it.
    if (sleeper % 4 == 0) {
        EXPECT_FALSE(process_exists(sleeper + 1));
    }

    HANDLE h = started.back();
    TerminateProcess(h, 1);
    WaitForSingleObject(h, 5000);
    EXPECT_FALSE(process_exists(sleeper));  // ended, though our handle keeps its id taken
    for (Pid bad : {Pid{0}, Pid{-1}, Pid{0x100000000ll}}) EXPECT_FALSE(process_exists(bad)) << bad;
}

TEST_F(Processes, KillTreeEndsEveryDescendantAndNothingElse) {
    DWORD root = run(self_path(), L"--child tree 2");
    DWORD bystander = run(self_path(), L"--child sleep");
    std::vector<DWORD> tree;
    ASSERT_TRUE(wait_for([&] {
        tree = descendants_of(root);
        return tree.size() == 6;
    })) << tree.size();
    tree = descendants_of(root, true);

    EXPECT_TRUE(kill_process_tree(root));
    EXPECT_TRUE(ended_within(root, 5000));
    for (DWORD member : tree) {
        EXPECT_TRUE(ended_within(member, 5000)) << member;
        EXPECT_FALSE(process_exists(member)) << member;
    }
    EXPECT_TRUE(process_exists(bystander));
    EXPECT_FALSE(ended_within(bystander, 0));
}

TEST_F(Processes, KillTreeOfMissingProcessIsSuccessAndOfInvalidIdIsNot) {
    EXPECT_FALSE(kill_process_tree(0));
    EXPECT_FALSE(kill_process_tree(current_pid()));
    EXPECT_TRUE(process_exists(current_pid()));
    DWORD quick = run(self_path(), L"--child nothing");
    ASSERT_TRUE(ended_within(quick, 10000));
    EXPECT_TRUE(kill_process_tree(quick));
}

TEST_F(Processes, ChildrenByExecutableNameAreDirectChildrenOnly) {
    DWORD h1 = run(helper(), L"--child sleep");
    DWORD h2 = run(helper(), L"--child tree 1");  // its two children are our grandchildren
    DWORD other = run(self_path(), L"--child sleep");
    // Under Wine a process just created may show in a snapshot before its image name
    // does; wait until both grandchildren carry theirs.
    EXPECT_TRUE(wait_for([&] { return child_processes_named(h2, "kv-helper.exe").size() == 2; }));

    auto found = child_processes_named(current_pid(), "kv-helper.exe");
    std::sort(found.begin(), found.end());
    std::vector<Pid> expected{h1, h2};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
    auto upper = child_processes_named(current_pid(), "KV-HELPER.EXE");
    std::sort(upper.begin(), upper.end());
    EXPECT_EQ(upper, expected);
    auto own_name = from_path(self_path().filename());
    EXPECT_EQ(child_processes_named(current_pid(), own_name), std::vector<Pid>{other});
    EXPECT_TRUE(child_processes_named(current_pid(), "kv-helper").empty());
    EXPECT_TRUE(wait_for([&] { return descendants_of(h2).size() == 2; }));
}

TEST_F(Processes, ExecutableNameOfProcess) {
    EXPECT_EQ(process_executable_name(current_pid()), from_path(self_path().filename()));
    DWORD h = run(helper(), L"--child sleep");
    EXPECT_EQ(process_executable_name(h), "kv-helper.exe");
    EXPECT_EQ(process_executable_name(0), std::nullopt);
}

TEST_F(Processes, CommandLinesOfAnExecutable) {
    std::wstring marker = L"marker-" + std::to_wstring(GetCurrentProcessId());
    run(helper(), L"--child sleep " + marker + L" \"with blank Ελλάδα\"");
    run(self_path(), L"--child sleep other-" + marker);
    std::optional<std::vector<std::string>> lines;
    std::string wanted = "--child sleep " + from_path(marker) + " \"with blank Ελλάδα\"";
    ASSERT_TRUE(wait_for([&] {
        lines = command_lines_of("kv-helper.exe");
        return lines && lines->size() == 1;
    }));
    EXPECT_NE((*lines)[0].find(wanted), std::string::npos) << (*lines)[0];
    EXPECT_NE((*lines)[0].find("kv-helper.exe"), std::string::npos) << (*lines)[0];

    auto none = command_lines_of("kv-no-such.exe");
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());
}

}  // namespace
}  // namespace kivotos::platform

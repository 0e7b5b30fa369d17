#pragma once
// Helpers for the platform tests that run under Windows (or Wine): the test program's
// own child modes, started without the code under test.
#include "platform/wide_win32.hpp"

#include <tlhelp32.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kivotos::test_win32 {

// Runs the helper modes of this program ("--child ..."); returns -1 when the arguments
// ask for the tests instead.
int run_child_mode(int argc, char** argv);

// The version resource's texts and the manifest of an executable, and a shortcut's
// target, one "name=value" line each (describe_file.cpp); 0 when all could be read.
int describe_executable(const std::string& utf8_path);
int describe_shortcut(const std::string& utf8_path);

std::filesystem::path self_path();

// Starts `exe` with `args` (already quoted where needed) without a console window.
PROCESS_INFORMATION start(const std::filesystem::path& exe, const std::wstring& args,
                          DWORD flags = CREATE_NO_WINDOW);

// The descendants of `root`, by a snapshot of this test's own. Wine gives a process
// started with a console of its own a conhost.exe child; those are left out unless
// asked for.
std::vector<DWORD> descendants_of(DWORD root, bool with_console_hosts = false);

// Ended in the plain sense: its handle is signalled within `ms`.
bool ended_within(DWORD pid, DWORD ms);

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

class ScopedEnv {
public:
    ScopedEnv(const wchar_t* name, const wchar_t* value);
    ~ScopedEnv();

private:
    std::wstring name_;
    std::wstring old_;
    bool had_ = false;
};

}  // namespace kivotos::test_win32

#include "win32_helpers.hpp"

#include <io.h>

#include <cstdio>
#include <map>
#include <set>

#include "platform/platform.hpp"

namespace kivotos::test_win32 {

std::filesystem::path self_path() {
    wchar_t buf[MAX_PATH * 4];
    DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH * 4);
    return std::filesystem::path(std::wstring(buf, n));
}

PROCESS_INFORMATION start(const std::filesystem::path& exe, const std::wstring& args, DWORD flags) {
    std::wstring line = L"\"" + exe.wstring() + L"\" " + args;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr, &si,
                        &pi)) {
        // Said, so that a start that fails now and then names its cause in the log.
        std::fprintf(stderr, "CreateProcessW failed with error %lu (flags 0x%lx)\n", GetLastError(), flags);
        return PROCESS_INFORMATION{};
    }
    CloseHandle(pi.hThread);
    pi.hThread = nullptr;
    return pi;
}

std::vector<DWORD> descendants_of(DWORD root, bool with_console_hosts) {
    std::multimap<DWORD, DWORD> children;
    std::set<DWORD> console_hosts;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W e{};
    e.dwSize = sizeof e;
    for (BOOL ok = Process32FirstW(snap, &e); ok; ok = Process32NextW(snap, &e)) {
        children.emplace(e.th32ParentProcessID, e.th32ProcessID);
        if (_wcsicmp(e.szExeFile, L"conhost.exe") == 0) console_hosts.insert(e.th32ProcessID);
    }
    CloseHandle(snap);
    std::vector<DWORD> found, queue{root};
    for (size_t i = 0; i < queue.size(); ++i) {
        auto [lo, hi] = children.equal_range(queue[i]);
        for (auto it = lo; it != hi; ++it) {
            queue.push_back(it->second);
            if (with_console_hosts || !console_hosts.count(it->second)) found.push_back(it->second);
        }
    }
    return found;
}

bool ended_within(DWORD pid, DWORD ms) {
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!h) return true;
    bool ended = WaitForSingleObject(h, ms) == WAIT_OBJECT_0;
    CloseHandle(h);
    return ended;
}

TempFolder::TempFolder() {
    wchar_t base[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, base);
    path_ = std::filesystem::path(base) /
            (L"kv-w32-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount64()));
    std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
    platform::remove_tree(path_);
}

ScopedEnv::ScopedEnv(const wchar_t* name, const wchar_t* value) : name_(name) {
    wchar_t buf[32768];
    DWORD n = GetEnvironmentVariableW(name, buf, 32768);
    had_ = n > 0;
    if (had_) old_.assign(buf, n);
    SetEnvironmentVariableW(name, value);
}

ScopedEnv::~ScopedEnv() {
    SetEnvironmentVariableW(name_.c_str(), had_ ? old_.c_str() : nullptr);
}

namespace {

// Reads descriptor 3 to its end and writes it back on descriptor 4, through the
// handles the C runtime inherited, as Chromium's pipe transport does.
int echo_pipes() {
    HANDLE in = reinterpret_cast<HANDLE>(_get_osfhandle(3));
    HANDLE out = reinterpret_cast<HANDLE>(_get_osfhandle(4));
    if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE) return 90;
    char buf[4096];
    DWORD got = 0, put = 0;
    while (ReadFile(in, buf, sizeof buf, &got, nullptr) && got > 0)
        if (!WriteFile(out, buf, got, &put, nullptr)) return 91;
    return 5;
}

// Reports on descriptor 4 (or into a file) whether this process has a console window
// and whom it shares its console with.
int report_console(const char* file) {
    DWORD list[16];
    DWORD n = GetConsoleProcessList(list, 16);
    std::string text = std::string("window=") + (GetConsoleWindow() ? "yes" : "no") +
                       " own-console=" + (n == 1 && list[0] == GetCurrentProcessId() ? "yes" : "no");
    HANDLE out;
    if (file)
        out = CreateFileA(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    else
        out = reinterpret_cast<HANDLE>(_get_osfhandle(4));
    DWORD put = 0;
    WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &put, nullptr);
    if (file) CloseHandle(out);
    return 0;
}

// Holds a file as another program can: opened with no sharing at all ("unshared"), or
// opened shared with all of it locked ("locked"). Says "held" on descriptor 4 once it
// holds it, and lets go when descriptor 3 ends.
int hold_file(const std::string& how, const std::filesystem::path& file) {
    HANDLE in = reinterpret_cast<HANDLE>(_get_osfhandle(3));
    HANDLE out = reinterpret_cast<HANDLE>(_get_osfhandle(4));
    if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE) return 90;
    const DWORD share = how == "unshared" ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE h =
        CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 91;
    OVERLAPPED whole{};
    if (how == "locked" &&
        !LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole))
        return 92;
    DWORD put = 0;
    if (!WriteFile(out, "held", 4, &put, nullptr)) return 93;
    char buf[64];
    DWORD got = 0;
    while (ReadFile(in, buf, sizeof buf, &got, nullptr) && got > 0) {
    }
    CloseHandle(h);
    return 0;
}

}  // namespace

int run_child_mode(int argc, char** argv) {
    if (argc < 3 || std::string(argv[1]) != "--child") return -1;
    std::string mode = argv[2];
    if (mode == "sleep") {
        Sleep(120000);
        return 0;
    }
    if (mode == "tree" && argc >= 4) {
        int depth = std::atoi(argv[3]);
        if (depth > 0)
            for (int i = 0; i < 2; ++i) {
                PROCESS_INFORMATION pi = start(self_path(), L"--child tree " + std::to_wstring(depth - 1));
                if (pi.hProcess) CloseHandle(pi.hProcess);
            }
        Sleep(120000);
        return 0;
    }
    if (mode == "echo") return echo_pipes();
    if (mode == "args") {
        // The arguments as the worker's dispatch reads them, joined by '|', on descriptor 4.
        std::string joined;
        for (const auto& a : platform::utf8_arguments(argc, argv)) joined += a + "|";
        DWORD put = 0;
        WriteFile(reinterpret_cast<HANDLE>(_get_osfhandle(4)), joined.data(),
                  static_cast<DWORD>(joined.size()), &put, nullptr);
        return 0;
    }
    if (mode == "console") return report_console(argc >= 4 ? argv[3] : nullptr);
    if (mode == "hold" && argc >= 5) {
        const auto args = platform::utf8_arguments(argc, argv);  // the file's name may be Greek
        return hold_file(args[2], platform::to_path(args[3]));
    }
    if (mode == "protect" && argc >= 4) {
        // The protected form of a key for this Wine prefix's user, for the package checks'
        // clients.csv (make windows-check).
        auto sealed = platform::protect_text(argv[3]);
        if (!sealed) return 1;
        std::fputs(sealed->c_str(), stdout);
        return 0;
    }
    if (mode == "code-page") {
        // The ANSI code page Wine took from the locale, for the package checks.
        std::printf("%u", GetACP());
        return 0;
    }
    if (mode == "error-text") {
        // A Windows error's text as the platform gives it and as the C++ library's ANSI
        // call does, for the package checks under a Greek and a Cyrillic code page (this
        // program has no manifest, so Wine's code page is the locale's).
        const std::error_code code(ERROR_DIRECTORY, std::system_category());
        const std::string lines =
            "wide=" + platform::system_error_text(code) + "\nansi=" + code.message() + "\n";
        std::fwrite(lines.data(), 1, lines.size(), stdout);
        return 0;
    }
    // Paths from the wide command line: the package checks' folders have Greek names.
    if (mode == "describe-exe" && argc >= 4)
        return describe_executable(platform::utf8_arguments(argc, argv).at(2));
    if (mode == "describe-shortcut" && argc >= 4)
        return describe_shortcut(platform::utf8_arguments(argc, argv).at(2));
    return 99;
}

}  // namespace kivotos::test_win32

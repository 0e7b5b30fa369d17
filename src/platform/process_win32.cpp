// Processes on Windows: OpenProcess for liveness, a Toolhelp32 snapshot for the
// process tree, TerminateProcess for ending it, the process's own parameters for its
// command line. Nothing here starts a console program.
// windows.h first: the other Windows headers depend on it.
#include "platform/wide_win32.hpp"
// clang-format off
#include <tlhelp32.h>
#include <winternl.h>
// clang-format on

#include <map>
#include <set>

#include "platform/platform.hpp"

namespace kivotos::platform {
namespace {

using detail::Handle;

struct ProcInfo {
    DWORD pid = 0;
    DWORD ppid = 0;
    std::wstring exe;
};

bool valid_pid(Pid pid) {
    return pid > 0 && pid <= 0xFFFFFFFFll;
}

std::optional<std::vector<ProcInfo>> snapshot() {
    Handle snap(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snap) return std::nullopt;
    std::vector<ProcInfo> all;
    PROCESSENTRY32W e{};
    e.dwSize = sizeof e;
    for (BOOL ok = Process32FirstW(snap.get(), &e); ok; ok = Process32NextW(snap.get(), &e))
        all.push_back({e.th32ProcessID, e.th32ParentProcessID, e.szExeFile});
    return all;
}

// Windows ignores the two low bits of a process id when opening it, so the opened
// process is checked to be the one asked for.
Handle open_exact(Pid pid, DWORD access) {
    if (!valid_pid(pid)) return Handle();
    Handle h(OpenProcess(access, FALSE, static_cast<DWORD>(pid)));
    if (h && GetProcessId(h.get()) != static_cast<DWORD>(pid)) return Handle();
    return h;
}

// Creation time, as a number, or 0 when it cannot be read.
ULONGLONG creation_time(DWORD pid) {
    Handle h = open_exact(pid, PROCESS_QUERY_LIMITED_INFORMATION);
    FILETIME created, exited, kernel, user;
    if (!h || !GetProcessTimes(h.get(), &created, &exited, &kernel, &user)) return 0;
    return (static_cast<ULONGLONG>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

// Windows keeps a process's parent id after the parent has ended, and may give that id
// to a new process: a "child" that was created before its "parent" is not its child.
bool born_after(DWORD child, ULONGLONG parent_created) {
    if (parent_created == 0) return true;
    ULONGLONG created = creation_time(child);
    return created == 0 || created >= parent_created;
}

std::optional<std::wstring> command_line_via_query(HANDLE process) {
    using QueryFn = LONG(NTAPI*)(HANDLE, ULONG, PVOID, ULONG, PULONG);
    static auto query = reinterpret_cast<QueryFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
    if (!query) return std::nullopt;
    constexpr ULONG PROCESS_COMMAND_LINE_INFORMATION = 60;
    std::vector<unsigned char> buf(4096);
    for (int attempt = 0; attempt < 4; ++attempt) {
        ULONG needed = 0;
        LONG status = query(process, PROCESS_COMMAND_LINE_INFORMATION, buf.data(),
                            static_cast<ULONG>(buf.size()), &needed);
        if (status >= 0) {
            auto* us = reinterpret_cast<UNICODE_STRING*>(buf.data());
            return std::wstring(us->Buffer, us->Length / sizeof(wchar_t));
        }
        if (needed <= buf.size()) return std::nullopt;
        buf.resize(needed);
    }
    return std::nullopt;
}

// Older systems: read the command line out of the process's parameter block.
std::optional<std::wstring> command_line_via_peb(HANDLE process) {
    using QueryFn = LONG(NTAPI*)(HANDLE, ULONG, PVOID, ULONG, PULONG);
    static auto query = reinterpret_cast<QueryFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
    if (!query) return std::nullopt;
    PROCESS_BASIC_INFORMATION basic{};
    if (query(process, 0 /* ProcessBasicInformation */, &basic, sizeof basic, nullptr) < 0 ||
        !basic.PebBaseAddress)
        return std::nullopt;
    PEB peb{};
    RTL_USER_PROCESS_PARAMETERS params{};
    if (!ReadProcessMemory(process, basic.PebBaseAddress, &peb, sizeof peb, nullptr) ||
        !peb.ProcessParameters ||
        !ReadProcessMemory(process, peb.ProcessParameters, &params, sizeof params, nullptr))
        return std::nullopt;
    std::wstring line(params.CommandLine.Length / sizeof(wchar_t), L'\0');
    if (!line.empty() && !ReadProcessMemory(process, params.CommandLine.Buffer, line.data(),
                                            params.CommandLine.Length, nullptr))
        return std::nullopt;
    return line;
}

}  // namespace

Pid current_pid() {
    return static_cast<Pid>(GetCurrentProcessId());
}

bool process_exists(Pid pid) {
    if (!valid_pid(pid)) return false;
    Handle h = open_exact(pid, PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE);
    if (h) return WaitForSingleObject(h.get(), 0) == WAIT_TIMEOUT;
    if (GetLastError() == ERROR_ACCESS_DENIED) {
        // A process we may not wait on (another user's, a protected one) still exists.
        Handle q = open_exact(pid, PROCESS_QUERY_LIMITED_INFORMATION);
        DWORD code = 0;
        if (q) return GetExitCodeProcess(q.get(), &code) && code == STILL_ACTIVE;
        return GetLastError() == ERROR_ACCESS_DENIED;
    }
    return false;
}

bool kill_process_tree(Pid pid) {
    if (!valid_pid(pid) || pid == current_pid()) return false;
    if (!process_exists(pid)) return true;
    const DWORD root = static_cast<DWORD>(pid);

    // Ended top down and collected again until no new member turns up: a member that
    // started a child after the last snapshot is caught by the next one. The handles
    // stay open to the end, so no member's id can be given to another process meanwhile.
    std::map<DWORD, Handle> ended;
    std::map<DWORD, ULONGLONG> created;
    created[root] = creation_time(root);
    for (int round = 0; round < 20; ++round) {
        auto all = snapshot();
        if (!all) break;
        std::multimap<DWORD, DWORD> children;
        for (const auto& p : *all) children.emplace(p.ppid, p.pid);
        std::vector<DWORD> members{root};
        std::set<DWORD> seen{root};
        for (size_t i = 0; i < members.size(); ++i) {
            auto [lo, hi] = children.equal_range(members[i]);
            for (auto it = lo; it != hi; ++it) {
                DWORD child = it->second;
                if (seen.count(child) || child == GetCurrentProcessId()) continue;
                if (!born_after(child, created[members[i]])) continue;
                seen.insert(child);
                members.push_back(child);
            }
        }
        bool found_new = false;
        for (DWORD member : members) {
            if (ended.count(member)) continue;
            found_new = true;
            if (!created.count(member)) created[member] = creation_time(member);
            Handle h =
                open_exact(member, PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION);
            if (h) TerminateProcess(h.get(), 1);
            ended.emplace(member, std::move(h));
        }
        if (!found_new) break;
    }
    auto it = ended.find(root);
    if (it != ended.end() && it->second) WaitForSingleObject(it->second.get(), 5000);
    for (auto& [member, h] : ended)
        if (member != root && h) WaitForSingleObject(h.get(), 1000);
    return !process_exists(pid);
}

std::vector<Pid> child_processes_named(Pid parent, std::string_view executable_name) {
    std::vector<Pid> ids;
    if (!valid_pid(parent)) return ids;
    auto all = snapshot();
    if (!all) return ids;
    const std::wstring wanted = detail::widen(executable_name);
    const ULONGLONG parent_created = creation_time(static_cast<DWORD>(parent));
    for (const auto& p : *all)
        if (p.ppid == static_cast<DWORD>(parent) && detail::same_file_name(p.exe, wanted) &&
            born_after(p.pid, parent_created))
            ids.push_back(p.pid);
    return ids;
}

std::optional<std::string> process_executable_name(Pid pid) {
    if (!valid_pid(pid)) return std::nullopt;
    auto all = snapshot();
    if (!all) return std::nullopt;
    for (const auto& p : *all)
        if (p.pid == static_cast<DWORD>(pid)) return detail::narrow(p.exe);
    return std::nullopt;
}

std::optional<std::vector<std::string>> command_lines_of(std::string_view executable_name) {
    auto all = snapshot();
    if (!all) return std::nullopt;
    const std::wstring wanted = detail::widen(executable_name);
    std::vector<std::string> lines;
    for (const auto& p : *all) {
        if (!detail::same_file_name(p.exe, wanted)) continue;
        std::optional<std::wstring> line;
        if (Handle h = open_exact(p.pid, PROCESS_QUERY_LIMITED_INFORMATION))
            line = command_line_via_query(h.get());
        if (!line)
            if (Handle h = open_exact(p.pid, PROCESS_QUERY_INFORMATION | PROCESS_VM_READ))
                line = command_line_via_peb(h.get());
        // A process that cannot be read (another user's) is left out.
        if (line) lines.push_back(detail::narrow(*line));
    }
    return lines;
}

}  // namespace kivotos::platform

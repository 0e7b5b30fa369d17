// A child joined by pipes on its C runtime descriptors 3 and 4 (Chromium's pipe
// transport on Windows reads them with _get_osfhandle(3) and (4)). The descriptor
// table reaches the child the way the C runtime passes it on: through
// STARTUPINFO.lpReserved2, as an int count, one flag byte per descriptor, then one
// HANDLE per descriptor.
#include "platform/wide_win32.hpp"

#include <cstring>
#include <cwchar>
#include <map>

#include "platform/platform.hpp"

namespace kivotos::platform {
namespace {

using detail::Handle;

constexpr unsigned char FOPEN = 0x01, FPIPE = 0x08, FDEV = 0x40;

// The children started here, by id, with their process handles: kept open until the
// child has been waited for, so its id cannot be given to another process meanwhile.
// (An SRW lock rather than std::mutex: MinGW's default thread model has no std::mutex.)
SRWLOCK children_lock = SRWLOCK_INIT;
std::map<Pid, HANDLE> children;

class Locked {
public:
    Locked() { AcquireSRWLockExclusive(&children_lock); }
    ~Locked() { ReleaseSRWLockExclusive(&children_lock); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

bool make_inheritable(HANDLE h) {
    return SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
}

// This process's environment block with the given variables set or replaced (names
// compared without regard to case, as Windows does); empty when nothing is given.
std::vector<wchar_t> environment_block(const Environment& environment) {
    std::vector<wchar_t> block;
    if (environment.empty()) return block;
    std::vector<std::pair<std::wstring, std::wstring>> given;
    for (const auto& [name, value] : environment)
        given.emplace_back(detail::widen(name), detail::widen(value));
    if (wchar_t* current = GetEnvironmentStringsW()) {
        for (const wchar_t* e = current; *e != L'\0'; e += wcslen(e) + 1) {
            const std::wstring_view entry = e;
            // Entries such as "=C:=C:\\" name a drive's folder: their name starts after the first character.
            const auto name = entry.substr(0, entry.find(L'=', 1));
            bool replaced = false;
            for (const auto& g : given) replaced = replaced || detail::same_file_name(name, g.first);
            if (!replaced) block.insert(block.end(), entry.begin(), entry.end()), block.push_back(L'\0');
        }
        FreeEnvironmentStringsW(current);
    }
    for (const auto& [name, value] : given) {
        block.insert(block.end(), name.begin(), name.end());
        block.push_back(L'=');
        block.insert(block.end(), value.begin(), value.end());
        block.push_back(L'\0');
    }
    block.push_back(L'\0');
    return block;
}

}  // namespace

std::optional<PipedChild> spawn_with_pipes(const std::vector<std::string>& args, std::string* error,
                                           const Environment& environment) {
    auto fail = [&](std::string why) -> std::optional<PipedChild> {
        if (error) *error = std::move(why) + " (error " + std::to_string(GetLastError()) + ")";
        return std::nullopt;
    };
    if (args.empty()) return fail("no program given");
    auto program = find_on_path(args[0]);
    if (!program) return fail("program not found: " + args[0]);

    std::wstring line;
    detail::append_quoted(line, program->wstring());
    for (size_t i = 1; i < args.size(); ++i) {
        line += L' ';
        detail::append_quoted(line, detail::widen(args[i]));
    }

    HANDLE child_in_raw = nullptr, our_out_raw = nullptr, our_in_raw = nullptr, child_out_raw = nullptr;
    if (!CreatePipe(&child_in_raw, &our_out_raw, nullptr, 0)) return fail("cannot create a pipe");
    Handle child_in(child_in_raw), our_out(our_out_raw);
    if (!CreatePipe(&our_in_raw, &child_out_raw, nullptr, 0)) return fail("cannot create a pipe");
    Handle our_in(our_in_raw), child_out(child_out_raw);
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle null_device(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inherit, OPEN_EXISTING, 0, nullptr));
    if (!null_device || !make_inheritable(child_in.get()) || !make_inheritable(child_out.get()))
        return fail("cannot prepare the child's handles");

    constexpr int COUNT = 5;
    std::vector<unsigned char> table(sizeof(int) + COUNT * (1 + sizeof(HANDLE)));
    int count = COUNT;
    std::memcpy(table.data(), &count, sizeof count);
    unsigned char flags[COUNT] = {FOPEN | FDEV, FOPEN | FDEV, FOPEN | FDEV, FOPEN | FPIPE, FOPEN | FPIPE};
    HANDLE handles[COUNT] = {null_device.get(), null_device.get(), null_device.get(), child_in.get(),
                             child_out.get()};
    std::memcpy(table.data() + sizeof(int), flags, COUNT);
    std::memcpy(table.data() + sizeof(int) + COUNT, handles, sizeof handles);

    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = null_device.get();
    si.StartupInfo.hStdOutput = null_device.get();
    si.StartupInfo.hStdError = null_device.get();
    si.StartupInfo.cbReserved2 = static_cast<WORD>(table.size());
    si.StartupInfo.lpReserved2 = table.data();

    // Only these handles are inherited, whatever else of ours is inheritable.
    HANDLE inherited[3] = {null_device.get(), child_in.get(), child_out.get()};
    SIZE_T attr_size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &attr_size);
    std::vector<unsigned char> attr_buf(attr_size);
    auto* attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attr_buf.data());
    bool have_list = attr_size > 0 && InitializeProcThreadAttributeList(attrs, 1, 0, &attr_size) &&
                     UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                               sizeof inherited, nullptr, nullptr);
    DWORD flags_create = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT;
    if (have_list) {
        si.lpAttributeList = attrs;
        flags_create |= EXTENDED_STARTUPINFO_PRESENT;
    }

    PROCESS_INFORMATION pi{};
    std::wstring app = program->wstring();
    std::vector<wchar_t> env_block = environment_block(environment);
    BOOL started =
        CreateProcessW(app.c_str(), line.data(), nullptr, nullptr, TRUE, flags_create,
                       env_block.empty() ? nullptr : env_block.data(), nullptr, &si.StartupInfo, &pi);
    if (have_list) DeleteProcThreadAttributeList(attrs);
    if (!started) return fail("cannot start " + from_path(*program));
    CloseHandle(pi.hThread);
    {
        Locked lock;
        children[pi.dwProcessId] = pi.hProcess;
    }
    PipedChild child;
    child.pid = pi.dwProcessId;
    child.to_child = reinterpret_cast<PipeHandle>(our_out.release());
    child.from_child = reinterpret_cast<PipeHandle>(our_in.release());
    return child;
}

std::ptrdiff_t pipe_read(PipeHandle handle, char* buffer, std::size_t size) {
    DWORD got = 0;
    DWORD want = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<DWORD>(size);
    if (ReadFile(reinterpret_cast<HANDLE>(handle), buffer, want, &got, nullptr)) return got;
    return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
}

bool pipe_write(PipeHandle handle, std::string_view data) {
    while (!data.empty()) {
        DWORD chunk = data.size() > 0x10000000 ? 0x10000000 : static_cast<DWORD>(data.size());
        DWORD written = 0;
        if (!WriteFile(reinterpret_cast<HANDLE>(handle), data.data(), chunk, &written, nullptr) ||
            written == 0)
            return false;
        data.remove_prefix(written);
    }
    return true;
}

void pipe_close(PipeHandle handle) {
    if (handle != -1 && handle != 0) CloseHandle(reinterpret_cast<HANDLE>(handle));
}

std::optional<int> wait_child(Pid pid, std::chrono::milliseconds timeout) {
    HANDLE process = nullptr;
    {
        Locked lock;
        auto it = children.find(pid);
        if (it != children.end()) process = it->second;
    }
    if (!process) return std::nullopt;
    DWORD ms = timeout.count() < 0             ? 0
               : timeout.count() >= 0xFFFFFFFE ? 0xFFFFFFFE
                                               : static_cast<DWORD>(timeout.count());
    if (WaitForSingleObject(process, ms) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    {
        Locked lock;
        children.erase(pid);
    }
    CloseHandle(process);
    return static_cast<int>(code);
}

}  // namespace kivotos::platform

namespace kivotos::platform {

std::uint32_t no_console_window_flags() {
    return CREATE_NO_WINDOW;
}

}  // namespace kivotos::platform

#pragma once
// Everything that differs between Windows and POSIX, one function per operation.
// Implementations: for each facility a pair <facility>_posix.cpp and <facility>_win32.cpp
// (process, spawn, paths, protect, ...), the build taking the system's one; what both
// systems share (web links, paths from UTF-8, loading a module's entry, telling a
// protected text) in platform_common.cpp.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace kivotos::platform {

using Pid = std::int64_t;

// The id of this process.
Pid current_pid();

// Whether a process with this id exists. Any failure to find out counts as "no".
bool process_exists(Pid pid);

// Ends the process and all its descendants. Returns false when it could not be done
// (the process was already gone counts as success).
bool kill_process_tree(Pid pid);

// Ids of the direct children of `parent` whose executable's file name equals
// `executable_name` (case-insensitive on Windows). Empty on failure.
std::vector<Pid> child_processes_named(Pid parent, std::string_view executable_name);

// The executable file name (without folder) of a running process, or nothing.
std::optional<std::string> process_executable_name(Pid pid);

// Command lines of the running processes whose executable's file name equals
// `executable_name`, one text per process (arguments joined by blanks). Nothing when
// the processes could not be listed at all.
std::optional<std::vector<std::string>> command_lines_of(std::string_view executable_name);

// Opens a file, folder or link with the desktop's default handler, without waiting.
bool open_with_default_handler(std::string_view path_or_url);

// Whether a text is a web link: the scheme http or https (in any letter case), "://"
// and a host. Document links come from the issuer's XML unchecked; only such a link
// may reach the desktop's handler, never a path (C:\..., \\host\share\x.exe) or
// another scheme (file:, ms-...:, javascript:), which could start a program.
bool is_web_link(std::string_view text);

// Opens a web link in the default browser, without waiting. Anything is_web_link
// refuses is refused here too (false), so the shell never receives it; blanks, quotes,
// angle brackets and control characters are percent-encoded before it is handed over.
bool open_web_link(std::string_view url);

// Per-user protection of a secret text (DPAPI on Windows, libsodium secretbox with a
// per-user key file elsewhere). The protected form starts with "dpapi:" or "sbox:".
std::optional<std::string> protect_text(std::string_view plain);
// Nothing when the text cannot be unprotected (other user, other computer, damaged).
std::optional<std::string> unprotect_text(std::string_view protected_text);
// Whether a stored value is in the protected form.
bool is_protected_text(std::string_view value);

// This computer as other computers on a shared folder see it: its name (the host name;
// on Windows the DNS host name, else the NetBIOS name), empty when it cannot be read.
std::string computer_name();
// Text that stays the same from one start of the operating system to its shutdown and
// differs after a restart: the kernel's boot id on Linux, the boot time in seconds since
// 1970 on Windows. Empty when it cannot be read.
std::string boot_id();
// Whether two boot_id texts name the same start of this computer. On Windows the boot
// time is worked out as the clock's time less the time since the start, so a clock set
// by a second or two after the start moves it a little: boot times less than two minutes
// apart count as the same start there.
bool same_boot(std::string_view a, std::string_view b);

// Whether `dir` lies on a network file system (an SMB or NFS share, a mapped drive, a
// UNC path), where another computer may use the same files. Nothing when it cannot be
// told.
std::optional<bool> on_network_file_system(const std::filesystem::path& dir);

// The local IPv4 address this computer would use towards `host` (no packet is sent),
// or nothing.
std::optional<std::string> local_ipv4_towards(std::string_view host);

// The value of an environment variable as UTF-8, or nothing when it is unset or empty.
// On Windows it is read through the wide API: the narrow one gives the ANSI code page,
// which mangles a user folder such as C:\Users\Γιώργος.
std::optional<std::string> environment_value(std::string_view name);

// The system's description of an error, in UTF-8, for a text a person reads (a
// std::error_code's message() or a filesystem_error's what() is not: on Windows the C++
// library takes it in the ANSI code page, cp1253 on a Greek system). On Windows through
// the wide API, in the system's language; the C library's codes, which std::filesystem
// reports for most failures there, by the matching Windows error. Elsewhere the C
// library's text. Without a final full stop, as it goes inside a sentence.
std::string system_error_text(const std::error_code& code);

// Folder of the running executable.
std::filesystem::path executable_dir();

// Per-user local application data folder (LOCALAPPDATA on Windows; XDG data home on
// Linux).
std::filesystem::path user_data_dir();

// A shared library opened at run time and kept for the life of the process: the
// heavy libraries that only some runs need are opened at their first use, so that a
// run that never needs them does not pay for loading them at start-up.
using LibraryHandle = void*;
// `file` is a full path, or a bare file name searched like the program's own
// libraries (never in the current folder). Nothing when it cannot be opened; `error`
// (when given) then says why.
std::optional<LibraryHandle> open_library(const std::filesystem::path& file, std::string* error = nullptr);
// The address of an exported function, or nullptr.
void* library_symbol(LibraryHandle library, const char* name);
// The file of one of our own loadable modules, beside the executable: `name` plus the
// system's suffix (".so" / ".dll").
std::filesystem::path module_file(std::string_view name);
// The address of the exported `entry` of our module `name` (see module_file), opened
// once and kept. nullptr when the module cannot be opened or lacks the entry; `error`
// (when given) then says why, naming the file.
void* module_entry(std::string_view name, const char* entry, std::string* error = nullptr);

// The user's temporary folder.
std::filesystem::path temp_dir();

// A temporary folder whose path leaves room for a socket below it: a Unix socket's
// path holds at most 107 bytes, and Chromium puts its singleton socket in a folder of
// its own under its temporary folder, so a long TMPDIR makes every launch fail. On
// POSIX temp_dir() when its path is short enough, else /tmp; on Windows temp_dir().
std::filesystem::path short_temp_dir();

// Writes `bytes` to `path` and forces them to the disk before returning, so that a
// rename which follows can never expose a half-written file. With `exclusive` the file
// is created in one atomic step and must not exist yet (outcome already_exists);
// otherwise it is created or truncated.
enum class WriteOutcome { written, already_exists, failed };
struct SyncedWrite {
    WriteOutcome outcome = WriteOutcome::failed;
    std::string error;     // the system's description when failed
    std::error_code code;  // and its code, for a caller that reports or acts on the cause
};
SyncedWrite write_file_synced(const std::filesystem::path& path, std::string_view bytes, bool exclusive);

// Appends `bytes` to the end of an existing file and forces them to the disk before
// returning (a file that does not exist is an error: appending never makes one). Other
// processes may read the file meanwhile.
SyncedWrite append_file_synced(const std::filesystem::path& path, std::string_view bytes);

// The whole content of a file, read to its end. The open and every read are checked:
// a read that fails part-way (a network share that drops, a range another process has
// locked, a disk error) is a failure with the system's code, never a shorter text.
struct FileRead {
    bool ok = false;
    std::string bytes;     // the whole content when ok
    std::string error;     // the system's description when not
    std::error_code code;  // and its code, for a caller that reports or acts on the cause
};
FileRead read_whole_file(const std::filesystem::path& path);

// Forces a written file's content to the disk (for a file that a library wrote and
// closed, before it is renamed into place). An empty code on success.
std::error_code sync_file_to_disk(const std::filesystem::path& path);

// Renames the file `from` onto `to`, replacing a file there, in one step. On failure
// the system's own code: std::filesystem::rename on Windows keeps only "access denied"
// and makes every other cause an input/output error.
std::error_code rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Whether a failure to replace, write or remove `path` came from another program that
// holds the file: a sharing or lock violation, as a workbook open in a spreadsheet
// program gives on Windows (where replacing it is refused as "access denied", which is
// then told apart from a read-only file by asking for the file as a replace does).
// Never on POSIX, where no program holds a file that way.
bool held_by_another_program(const std::error_code& code, const std::filesystem::path& path);

// One entry of a folder listing (see list_folder).
struct FolderEntry {
    std::string name;                                        // UTF-8
    bool is_directory = false;                               // symbolic links followed
    bool has_suffix = false;                                 // the name ends with the suffix asked for
    std::optional<std::filesystem::file_time_type> written;  // suffixed files only, when readable
};

// Whether a file name ends with `suffix` as the file system compares names: exactly on
// POSIX, without regard to letter case on Windows (so "X.PDF" is a ".pdf" file there
// and nowhere else).
bool name_has_suffix(std::string_view file_name, std::string_view suffix);

// The entries of `dir` (without "." and ".."), or nothing when it cannot be read.
// The suffix is matched as the file system matches names (ignoring case on Windows);
// only files with it get their write time, from the listing itself on Windows and by
// one look-up relative to the open folder elsewhere. An empty suffix times nothing.
std::optional<std::vector<FolderEntry>> list_folder(const std::filesystem::path& dir,
                                                    std::string_view suffix);

// The last write time of a folder itself, read from the folder's own
// record rather than from its parent's listing, which on Windows may lag behind. It
// changes whenever an entry is added to, removed from or renamed in the folder.
// Nothing when it cannot be read.
std::optional<std::filesystem::file_time_type> folder_write_time(const std::filesystem::path& dir);

// Removes `path` and, when it is a folder, everything below it; a link is removed,
// never followed. Each entry is tried once: what another process still holds stays,
// and the result is false (true when nothing is left, a missing path included). On
// Windows this does not use std::filesystem::remove_all: MinGW's libstdc++ loops for
// ever there when a listed file vanishes before its turn, or stays listed while
// another handle keeps it open with deletion shared.
bool remove_tree(const std::filesystem::path& path);

// The program's arguments (without the program itself) as UTF-8: on Windows read from
// the wide command line, since `argv` there is in the ANSI code page and would lose
// Greek client names; elsewhere `argv` as it is.
std::vector<std::string> utf8_arguments(int argc, char** argv);

// Makes standard output and standard error carry UTF-8 bytes unchanged (Windows: binary
// mode, console output code page UTF-8); a stream that cannot be changed stays as it is.
void set_std_streams_utf8();

// UTF-8 text <-> filesystem path (Windows needs wide paths for Greek names).
std::filesystem::path to_path(std::string_view utf8);
std::string from_path(const std::filesystem::path& path);

// The installed Microsoft Edge: on Windows its App Paths registry entry, then its usual
// install folders; elsewhere microsoft-edge (or -stable/-beta/-dev) on PATH. Nothing
// when not found.
std::optional<std::filesystem::path> find_edge_executable();

// The first executable file called `name` in the folders of PATH (on Windows ".exe"
// is added when `name` has no extension), or nothing.
std::optional<std::filesystem::path> find_on_path(std::string_view name);

// A child process joined to us by two pipes that it sees as its descriptors 3 (it
// reads what we write) and 4 (we read what it writes): the layout of Chromium's
// --remote-debugging-pipe, on Windows too (through the C runtime's inherited
// descriptor table). Its standard input, output and error are the null device, so
// nothing it prints can mix into a worker's output channel; on Windows it gets no
// console window; on POSIX it leads a process group of its own. No other descriptor
// or handle of ours is inherited.
// A PipeHandle is a file descriptor on POSIX and a HANDLE on Windows; -1 is none.
using PipeHandle = std::intptr_t;
struct PipedChild {
    Pid pid = 0;
    PipeHandle to_child = -1;    // write end of the child's descriptor 3
    PipeHandle from_child = -1;  // read end of the child's descriptor 4
};
// `args[0]` is the program (a path, or a name looked up on PATH). `environment` names
// variables set (or replaced) for the child alone, as name and UTF-8 value. Nothing
// when it could not be started; `error` (when given) then says why.
using Environment = std::vector<std::pair<std::string, std::string>>;
std::optional<PipedChild> spawn_with_pipes(const std::vector<std::string>& args, std::string* error = nullptr,
                                           const Environment& environment = {});
// Reads what is there (blocking until something is): bytes read, 0 at the end, -1 on
// an error.
std::ptrdiff_t pipe_read(PipeHandle handle, char* buffer, std::size_t size);
// Writes all of `data`; false when the other side is gone (never raises SIGPIPE).
bool pipe_write(PipeHandle handle, std::string_view data);
void pipe_close(PipeHandle handle);
// Whether this process runs as the POSIX superuser (Chromium then needs
// --no-sandbox). Always false on Windows.
bool running_as_root();

// Process-creation flags that start a console program without a console window
// (CREATE_NO_WINDOW on Windows, 0 elsewhere): for the window's QProcess, through
// setCreateProcessArgumentsModifier, when it starts a worker.
std::uint32_t no_console_window_flags();

// Waits up to `timeout` for a child started by spawn_with_pipes to end and collects it:
// its exit status (128 + signal number when a signal ended it on POSIX), or nothing
// while it still runs. Call it once the child is known to end (after
// kill_process_tree, or after closing its pipes) so no finished child is left behind.
std::optional<int> wait_child(Pid pid, std::chrono::milliseconds timeout);

}  // namespace kivotos::platform

#include "download_invoices/run_lock.hpp"

#include <charconv>
#include <system_error>
#include <thread>

#include "common/atomic_file.hpp"
#include "common/output.hpp"
#include "common/strings.hpp"

namespace kivotos::download {
namespace {

enum class Holder { busy, stale, gone };

// Judges the lock file at `path`: busy when it names another live process, or when
// its holder cannot be read and it changed less than LOCK_UNREADABLE_BUSY_FOR ago.
Holder judge(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return Holder::gone;
    const auto text = read_file(path);
    if (text) {
        if (const auto pid = lock_pid_in(*text))
            return (*pid != platform::current_pid() && process_alive(*pid)) ? Holder::busy : Holder::stale;
    }
    const auto changed = std::filesystem::last_write_time(path, ec);
    if (ec) return std::filesystem::exists(path) ? Holder::busy : Holder::gone;
    const auto age = std::filesystem::file_time_type::clock::now() - changed;
    return age < LOCK_UNREADABLE_BUSY_FOR ? Holder::busy : Holder::stale;
}

}  // namespace

std::filesystem::path lock_path(const std::filesystem::path& base_dir) {
    return base_dir / platform::to_path(LOCK_NAME);
}

std::string lock_line(platform::Pid pid, std::string_view started, std::string_view note) {
    std::string line = "pid=" + std::to_string(pid) + " started=";
    line += started;
    line += ' ';
    line += note;
    line += '\n';
    return line;
}

std::optional<platform::Pid> lock_pid_in(std::string_view text) {
    const auto at = text.find("pid=");
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view rest = text.substr(at + 4);
    const auto end = rest.find_first_of(" \t\r\n\v\f");
    const std::string_view token = rest.substr(0, end);
    if (!all_digits(token)) return std::nullopt;
    platform::Pid pid = 0;
    const auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), pid);
    if (ec != std::errc() || ptr != token.data() + token.size()) return std::nullopt;
    return pid;
}

std::optional<platform::Pid> lock_holder(const std::filesystem::path& base_dir) {
    const auto text = read_file(lock_path(base_dir));
    if (!text) return std::nullopt;
    return lock_pid_in(*text);
}

bool acquire_lock(const std::filesystem::path& base_dir, std::string_view note) {
    const auto path = lock_path(base_dir);
    const platform::Pid self = platform::current_pid();
    const std::string line = lock_line(self, local_iso_seconds(), note);
    auto guard = path;  // held while a stale lock is judged again and replaced
    guard += ".takeover";
    auto work = path;
    work += "." + std::to_string(self) + ".tmp";

    // The only ways to win: the exclusive create of a missing lock, or replacing a stale
    // one while holding the takeover guard, after judging it again under the guard.
    for (int round = 0; round < 200; ++round) {
        const auto created = platform::write_file_synced(path, line, true);
        if (created.outcome == platform::WriteOutcome::written) return true;
        // A lock that cannot be written is still taken: the run must not stop on it.
        if (created.outcome == platform::WriteOutcome::failed) return true;

        const Holder holder = judge(path);
        if (holder == Holder::busy) return false;
        if (holder == Holder::gone) continue;

        const auto guarded =
            platform::write_file_synced(guard, lock_line(self, local_iso_seconds(), "takeover"), true);
        if (guarded.outcome == platform::WriteOutcome::already_exists) {
            // Another taker is replacing it. A guard whose taker has ended (killed in the
            // middle of a takeover) is removed at once; one that cannot be read expires.
            std::error_code ec;
            const auto text = read_file(guard);
            const auto taker = text ? lock_pid_in(*text) : std::nullopt;
            const auto changed = std::filesystem::last_write_time(guard, ec);
            const bool expired =
                !ec && std::filesystem::file_time_type::clock::now() - changed > std::chrono::seconds(10);
            if ((taker && *taker != self && !process_alive(*taker)) || expired) std::filesystem::remove(guard, ec);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        std::error_code ec;
        const Holder again = judge(path);
        bool taken = false;
        if (again == Holder::stale) {
            taken = write_file_atomic(path, line, work).ok();
            if (taken)
                log("Βρέθηκε ξεχασμένο " + std::string(LOCK_NAME) +
                    " από τερματισμένη διεργασία - αγνοείται.");
        }
        std::filesystem::remove(guard, ec);
        if (taken) return true;
        if (again == Holder::busy) return false;
    }
    return false;
}

void release_lock(const std::filesystem::path& base_dir) {
    std::error_code ec;
    std::filesystem::remove(lock_path(base_dir), ec);
}

bool process_alive(platform::Pid pid) {
    return pid > 0 && platform::process_exists(pid);
}

}  // namespace kivotos::download

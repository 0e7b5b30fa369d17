/*
 * Holds a small lock file for as long as a ShortLock object lives. The constructor loops over an
 * exclusive create; while another's file is in the way it watches that file's text and removes it
 * once its writer has ended or the text has stayed the same for too long. The file is removed on
 * release only if it still holds line_.
 */
#include "office/short_lock.hpp"

#include <optional>
#include <system_error>
#include <thread>

#include "common/atomic_file.hpp"
#include "common/dates.hpp"

namespace kivotos::office {

ShortLock::ShortLock(std::filesystem::path path, std::chrono::milliseconds wait,
                     std::chrono::milliseconds abandoned_after)
    : path_(std::move(path)) {
    using Steady = std::chrono::steady_clock;
    const Computer self = this_computer();
    line_ = holder_line(platform::current_pid(), local_iso_seconds(), self, "");
    const auto give_up = Steady::now() + wait;
    std::optional<std::string> watched;  // the other lock as first seen
    Steady::time_point watched_since;
    for (;;) {
        const auto created = platform::write_file_synced(path_, line_, true);
        if (created.outcome == platform::WriteOutcome::written) {
            held_ = true;
            return;
        }
        // A folder where nothing can be written: the write that follows fails and says so.
        if (created.outcome == platform::WriteOutcome::failed) {
            held_ = true;
            line_.clear();
            return;
        }
        const auto text = read_file(path_);
        if (text) {
            const HolderLine holder = parse_holder_line(*text);
            // The process is looked up only for a lock of this computer's current start, as its
            // number means nothing elsewhere.
            const bool ended = on_this_boot(holder, self) && holder.pid &&
                               *holder.pid != platform::current_pid() &&
                               !platform::process_exists(*holder.pid);
            // A changed text means a new holder, so the watch starts afresh: a change after 4 s
            // gives the newcomer its own full 5 s.
            if (!watched || *watched != *text) {
                watched = *text;
                watched_since = Steady::now();
            }
            if (ended || Steady::now() - watched_since >= abandoned_after) {
                // Removed only when it is still the one judged.
                const auto again = read_file(path_);
                std::error_code ec;
                if (again && *again == *text) std::filesystem::remove(path_, ec);
                // The next round goes straight to the create, without the sleep or the check of
                // the deadline.
                watched.reset();
                continue;
            }
        }
        if (Steady::now() >= give_up) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

ShortLock::~ShortLock() {
    release();
}

void ShortLock::release() {
    if (!held_) return;
    held_ = false;
    // An empty line_ means that no file was created, so there is none to remove.
    if (line_.empty()) return;
    const auto text = read_file(path_);
    std::error_code ec;
    if (text && *text == line_) std::filesystem::remove(path_, ec);
}

}  // namespace kivotos::office

#include "invoice_index/merge_lock.hpp"

#include <atomic>
#include <charconv>
#include <system_error>
#include <thread>

#include "common/atomic_file.hpp"
#include "common/dates.hpp"
#include "platform/platform.hpp"

namespace kivotos::index {
namespace {

// The lock's text, or nothing when it cannot be read whole: a part of it could name
// another process, or match our own text, and get a live lock removed.
std::optional<std::string> read_small_file(const std::filesystem::path& path) {
    auto text = read_file(path);
    if (!text) return std::nullopt;
    return std::move(*text);
}

std::optional<platform::Pid> holder_pid(const std::string& content) {
    platform::Pid pid = 0;
    const char* end = content.data() + content.size();
    const auto [ptr, ec] = std::from_chars(content.data(), end, pid);
    if (ec != std::errc() || ptr == content.data() || pid <= 0) return std::nullopt;
    return pid;
}

// Whether the lock as read (`content`) was left behind by a holder that is gone.
bool is_stale(const std::filesystem::path& path, const std::string& content,
              std::chrono::milliseconds stale_after) {
    std::error_code ec;
    const auto written = std::filesystem::last_write_time(path, ec);
    if (ec) return false;  // gone or unreadable: try to create it again
    const auto age = std::filesystem::file_time_type::clock::now() - written;
    if (age > stale_after) return true;
    if (const auto pid = holder_pid(content)) return !platform::process_exists(*pid);
    // Written in one step at creation, so an empty lock only remains after a crash
    // during that step; give a live writer a moment anyway.
    return age > std::chrono::seconds(2);
}

}  // namespace

MergeLock::MergeLock(std::filesystem::path path, const LockTimings& timings) : path_(std::move(path)) {
    static std::atomic<unsigned> counter{0};
    content_ = std::to_string(platform::current_pid()) + "\n" + local_iso_seconds() + " #" +
               std::to_string(++counter) + "\n";
    const auto deadline = std::chrono::steady_clock::now() + timings.wait;
    for (;;) {
        const auto write = platform::write_file_synced(path_, content_, /*exclusive=*/true);
        if (write.outcome == platform::WriteOutcome::written) {
            held_ = true;
            return;
        }
        if (write.outcome == platform::WriteOutcome::failed) {
            error_ = "cannot create the index lock " + platform::from_path(path_) + ": " + write.error;
            return;
        }
        if (const auto existing = read_small_file(path_);
            existing && is_stale(path_, *existing, timings.stale_after)) {
            // Remove it only if it is still the lock judged stale, so two processes taking
            // over at once do not remove each other's fresh lock.
            std::error_code ec;
            if (read_small_file(path_) == existing && std::filesystem::remove(path_, ec)) continue;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            error_ =
                "the index is being written by another process (lock " + platform::from_path(path_) + ")";
            return;
        }
        std::this_thread::sleep_for(timings.poll);
    }
}

MergeLock::~MergeLock() {
    if (!held_) return;
    // Remove only our own lock: after a stale takeover by someone else it is theirs.
    if (read_small_file(path_) == content_) {
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
}

std::optional<std::string> make_merge_folder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!ec) return std::nullopt;
    return "cannot create " + platform::from_path(folder) + ": " + platform::system_error_text(ec);
}

}  // namespace kivotos::index

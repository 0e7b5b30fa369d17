#pragma once
// Serialises merges of one index between processes (a period run that takes no run
// lock can overlap a download of the same client): a lock file beside the index,
// created in one exclusive step, naming its holder. Without it the later writer's
// file would silently drop the earlier writer's rows.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace kivotos::index {

struct LockTimings {
    std::chrono::milliseconds wait{30000};          // give up after this long
    std::chrono::milliseconds stale_after{600000};  // a lock this old is abandoned
    std::chrono::milliseconds poll{50};
};

class MergeLock {
public:
    // Takes the lock at `path`, waiting at most `timings.wait`. A lock whose holder
    // process is gone, or that is older than `stale_after`, is taken over.
    MergeLock(std::filesystem::path path, const LockTimings& timings);
    ~MergeLock();
    MergeLock(const MergeLock&) = delete;
    MergeLock& operator=(const MergeLock&) = delete;

    bool held() const { return held_; }
    // Why the lock could not be taken (when not held).
    const std::string& error() const { return error_; }

private:
    std::filesystem::path path_;
    std::string content_;
    bool held_ = false;
    std::string error_;
};

// Creates the folder a merge writes its file and lock in, with any missing parents; why
// it cannot be made, or nothing when it is there.
std::optional<std::string> make_merge_folder(const std::filesystem::path& folder);

}  // namespace kivotos::index

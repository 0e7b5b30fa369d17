#pragma once
// A lock held only for the moment of one read, change and write of a small shared file
// (the registry, office.json, the window state file), or of the takeover of a forgotten
// run lock: a file created in one exclusive step, which a network share creates at the
// server too, and removed when done.
#include <chrono>
#include <filesystem>

#include "office/lock_holder.hpp"

namespace kivotos::office {

// A short lock found unchanged for this long, by this computer's own clock, was left by
// a writer that ended in the middle (killed, a power cut). Judged by watching, not by
// the file's time: on a share that time is another computer's clock.
inline constexpr std::chrono::seconds SHORT_LOCK_ABANDONED_AFTER{5};
// Waits this long for a short lock held by another writer: longer than the above, so
// that one wait sees an abandoned lock through.
inline constexpr std::chrono::seconds SHORT_LOCK_WAIT{8};

class ShortLock {
public:
    // Takes the lock file `path`, waiting up to `wait` while another writer holds it. A
    // lock of an ended process of this computer is removed at once; any other one once
    // it has stayed unchanged for `abandoned_after`.
    explicit ShortLock(std::filesystem::path path, std::chrono::milliseconds wait = SHORT_LOCK_WAIT,
                       std::chrono::milliseconds abandoned_after = SHORT_LOCK_ABANDONED_AFTER);
    ~ShortLock();
    ShortLock(const ShortLock&) = delete;
    ShortLock& operator=(const ShortLock&) = delete;

    // False when another writer held it for all of `wait`.
    bool held() const { return held_; }
    // Removes the lock file when it is still this one's.
    void release();

private:
    std::filesystem::path path_;
    std::string line_;
    bool held_ = false;
};

}  // namespace kivotos::office

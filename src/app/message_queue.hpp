#pragma once
// The one channel from background threads (job readers, counts) into the UI thread.
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace kivotos::app {

struct QueueMessage {
    enum class Kind { line, event, finished, rescanned };
    Kind kind = Kind::line;
    std::string text;       // line
    std::string line_kind;  // line: its kind as the worker gave it (ok, err, warn, info), or empty
    nlohmann::json event;   // event
    int exit_code = 0;      // finished
    long job = 0;           // the job that posted it (0 for counts)
};

class MessageQueue {
public:
    void put(QueueMessage message) {
        std::lock_guard guard(lock_);
        items_.push_back(std::move(message));
    }
    // Never waits.
    std::optional<QueueMessage> take() {
        std::lock_guard guard(lock_);
        if (items_.empty()) return std::nullopt;
        QueueMessage message = std::move(items_.front());
        items_.pop_front();
        return message;
    }

private:
    std::mutex lock_;
    std::deque<QueueMessage> items_;
};

}  // namespace kivotos::app

#pragma once
// Runs one worker process and reads its output on a thread of its own.
#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/message_queue.hpp"
#include "platform/platform.hpp"

namespace kivotos::app {

// One output line of a worker, classified: an event (parsed), a plain line, or a line
// with the event prefix whose JSON does not parse (dropped).
struct OutputLine {
    enum class Kind { event, line, dropped };
    Kind kind = Kind::line;
    std::string text;
    nlohmann::json event;
};
OutputLine classify_output_line(std::string line);

// The reader's side of the line kinds (worker_events.hpp): a line_kind event gives the
// kind of the line right after it, and is not passed on as an event.
class LineKinds {
public:
    // What goes on the queue for one output line of job `job`: nothing for a dropped
    // line or a line_kind event, otherwise its message (a line with the kind it was
    // given, if any).
    std::optional<QueueMessage> message_for(OutputLine line, long job);

private:
    std::string next_;  // the kind of the next line
};

struct JobHandle {
    std::atomic<platform::Pid> pid{0};
};

struct StartResult {
    std::shared_ptr<JobHandle> handle;  // set when the worker started
    std::string error;                  // why it did not start
};

// Starts `command` (program first) in `work_dir` with standard error joined into
// standard output, and a reader thread that posts its lines, events and finally its
// exit code (tagged with `job`) to `queue`, appending plain lines to `log_file`.
// Returns once the process has started or failed to start.
StartResult start_worker(const std::vector<std::string>& command, const std::filesystem::path& work_dir,
                         const std::filesystem::path& log_file, std::shared_ptr<MessageQueue> queue,
                         long job);

}  // namespace kivotos::app

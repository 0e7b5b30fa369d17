#pragma once
// The render thread and its own job queue. The thread holds the browser it launched;
// the main thread only submits jobs, waits with a limit, and reads the browser's
// process ids for a kill. A retired thread keeps this object alive until it ends.
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cdp/browser.hpp"
#include "render/render_stack.hpp"

namespace kivotos::render {

class RenderWorker : public std::enable_shared_from_this<RenderWorker> {
public:
    using Work = std::function<RenderResult(RenderWorker&)>;

    // Starts a new render thread bound to a new queue.
    static std::shared_ptr<RenderWorker> start(const RenderOptions& options);

    std::future<RenderResult> submit(Work work);
    // Puts the stop marker on the queue: the thread ends after its current job.
    void stop();
    bool alive() const;

    // On the render thread only: the browser, launched if needed.
    cdp::Browser& browser();
    // On the render thread only: closes the browser within `limit`, ignoring errors.
    void close_browser(std::chrono::milliseconds limit);

    // The launched browser's process ids, forgotten by this call.
    std::vector<platform::Pid> take_pids();
    // Image names a browser process of ours may have.
    std::vector<std::string> image_names() const;

    explicit RenderWorker(const RenderOptions& options) : options_(options) {}

private:
    struct Job {
        Work work;  // empty: the stop marker
        std::promise<RenderResult> result;
    };
    void loop();

    RenderOptions options_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::shared_ptr<Job>> queue_;
    bool alive_ = true;
    std::vector<platform::Pid> pids_;
    std::vector<std::string> image_names_;
    std::unique_ptr<cdp::Browser> browser_;  // render thread only
};

}  // namespace kivotos::render

#include "render/render_worker.hpp"

#include <algorithm>
#include <thread>

#include "cdp/browser_discovery.hpp"
#include "cdp/error.hpp"
#include "render/browser_profiles.hpp"

namespace kivotos::render {

std::shared_ptr<RenderWorker> RenderWorker::start(const RenderOptions& options) {
    auto worker = std::make_shared<RenderWorker>(options);
    // Detached: a wedged thread is never waited for and never holds up the exit.
    std::thread([worker] { worker->loop(); }).detach();
    return worker;
}

std::future<RenderResult> RenderWorker::submit(Work work) {
    auto job = std::make_shared<Job>();
    job->work = std::move(work);
    auto future = job->result.get_future();
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(job);
    }
    cv_.notify_all();
    return future;
}

void RenderWorker::stop() {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::make_shared<Job>());
    }
    cv_.notify_all();
}

bool RenderWorker::alive() const {
    std::lock_guard lock(mutex_);
    return alive_;
}

void RenderWorker::loop() {
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [&] { return !queue_.empty(); });
            job = queue_.front();
            queue_.pop_front();
        }
        if (!job->work) break;
        try {
            job->result.set_value(job->work(*this));
        } catch (...) {
            job->result.set_exception(std::current_exception());
        }
    }
    browser_.reset();  // ends and collects a browser left running, removes its profile
    std::lock_guard lock(mutex_);
    alive_ = false;
}

cdp::Browser& RenderWorker::browser() {
    if (browser_) return *browser_;
    cdp::LaunchOptions launch;
    if (!options_.browser.empty()) {
        launch.executable = options_.browser;
    } else if (auto found = cdp::find_browser()) {
        launch.executable = *found;
    } else {
        throw cdp::Error(cdp::ErrorKind::launch, "no Edge or Chromium found (KIVOTOS_BROWSER names one)");
    }
    launch.profile_parent = options_.temp_dir.empty() ? platform::temp_dir() : options_.temp_dir;
    launch.profile_prefix = std::string(BROWSER_PROFILE_PREFIX);
    launch.temp_dir = platform::short_temp_dir();
    browser_ = cdp::Browser::launch(launch);
    std::lock_guard lock(mutex_);
    pids_ = {browser_->pid()};
    image_names_ = {browser_->image_name(), platform::from_path(launch.executable.filename()), "msedge.exe"};
    return *browser_;
}

void RenderWorker::close_browser(std::chrono::milliseconds limit) {
    if (!browser_) return;
    try {
        browser_->close(limit);
    } catch (...) {
    }
    browser_.reset();
    std::lock_guard lock(mutex_);
    pids_.clear();
}

std::vector<platform::Pid> RenderWorker::take_pids() {
    std::lock_guard lock(mutex_);
    return std::exchange(pids_, {});
}

std::vector<std::string> RenderWorker::image_names() const {
    std::lock_guard lock(mutex_);
    return image_names_;
}

}  // namespace kivotos::render

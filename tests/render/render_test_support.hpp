#pragma once
// Shared pieces of the rendering tests: one render stack with short timings reused
// across tests (a launch costs more than most renders), the skip when no browser is
// installed, and a collector of the log lines (the render thread logs too).
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cdp/browser_discovery.hpp"
#include "common/output.hpp"
#include "render/render_stack.hpp"

namespace kivotos::test {

#define SKIP_WITHOUT_BROWSER()                                                                         \
    do {                                                                                               \
        if (!::kivotos::cdp::find_browser())                                                           \
            GTEST_SKIP() << "no Chromium or Edge installed (install chromium or set KIVOTOS_BROWSER)"; \
    } while (0)

inline render::RenderOptions short_render_options() {
    using namespace std::chrono_literals;
    render::RenderOptions o;
    o.timings.watchdog = 60s;
    o.timings.close_limit = 10s;
    o.timings.capture.page_load = 15s;
    o.timings.capture.content_wait = 3s;
    o.timings.capture.challenge_grace = 1500ms;
    o.timings.capture.poll_interval = 250ms;
    o.timings.capture.export_download = 10s;
    o.timings.capture.export_menu = 5s;
    o.timings.capture.download_button = 10s;
    o.timings.capture.recovery_wait = 2s;
    o.timings.capture.network_idle = 2s;
    return o;
}

inline std::unique_ptr<render::RenderStack>& shared_stack_slot() {
    static std::unique_ptr<render::RenderStack> stack;
    return stack;
}
inline render::RenderStack& shared_render_stack() {
    auto& slot = shared_stack_slot();
    if (!slot) slot = std::make_unique<render::RenderStack>(short_render_options());
    return *slot;
}
// Tests that kill browsers close the shared one first, so only theirs is running.
inline void close_shared_render_stack() {
    shared_stack_slot().reset();
}

class LogLines {
public:
    LogLines()
        : sink_([this](std::string_view line) {
              std::lock_guard lock(mutex_);
              lines_.emplace_back(line);
          }) {}
    bool contains(std::string_view text) const {
        std::lock_guard lock(mutex_);
        for (const auto& l : lines_)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    std::string all() const {
        std::lock_guard lock(mutex_);
        std::string out;
        for (const auto& l : lines_) out += l + "\n";
        return out;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    ScopedLineSink sink_;
};

}  // namespace kivotos::test

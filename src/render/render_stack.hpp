#pragma once
// Viewer pages become PDFs in a headless browser driven by our own DevTools client.
// Every browser call runs on one render thread; the caller waits at most the
// watchdog time for a render, so a wedged provider page can never hang a run.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.hpp"

namespace kivotos::render {

// Seconds the caller waits for one render job.
inline constexpr int RENDER_WATCHDOG_S = 150;

inline constexpr int PAGE_LOAD_TIMEOUT_MS = 30000;
inline constexpr int CONTENT_WAIT_S = 25;

// Time limits of the page capture. The defaults are the product's; tests shorten them.
struct CaptureTimings {
    std::chrono::milliseconds page_load{PAGE_LOAD_TIMEOUT_MS};
    std::chrono::milliseconds content_wait{CONTENT_WAIT_S * 1000};
    std::chrono::milliseconds challenge_grace{15000};
    std::chrono::milliseconds poll_interval{2000};
    std::chrono::milliseconds export_download{90000};
    std::chrono::milliseconds export_menu{15000};
    std::chrono::milliseconds download_button{60000};
    std::chrono::milliseconds recovery_wait{30000};
    std::chrono::milliseconds network_idle{5000};
    // How long the network must stay quiet to count as idle.
    std::chrono::milliseconds network_quiet{300};
};

struct RenderTimings {
    std::chrono::milliseconds watchdog{RENDER_WATCHDOG_S * 1000};
    std::chrono::milliseconds close_limit{20000};
    CaptureTimings capture;
};

// What the render stack needs from its surroundings. Empty values mean the
// product's defaults (browser discovery, the user's temporary folder).
struct RenderOptions {
    RenderTimings timings;
    std::filesystem::path browser;   // empty: KIVOTOS_BROWSER, then discovery
    std::filesystem::path temp_dir;  // empty: platform::temp_dir()
};

// Outcome of one page capture.
enum class RenderResult { saved, failed, crashed };

class RenderWorker;

// The render stack: render thread, its job queue and the browser it launched. One
// per worker process (see the free functions below); tests make their own with
// short timings.
class RenderStack {
public:
    explicit RenderStack(RenderOptions options = {});
    ~RenderStack();
    RenderStack(const RenderStack&) = delete;
    RenderStack& operator=(const RenderStack&) = delete;

    // Renders `url` and leaves a PDF at `target`. True when saved; never throws.
    bool render_page_to_pdf(std::string_view url, const std::filesystem::path& target, std::string_view mark,
                            std::string_view afm);

    // Prints a page of our own making on A4, loaded without any request and with scripts
    // off; the PDF's bytes, or nothing (logged). Watched and recovered like a render.
    std::optional<std::string> print_html_to_pdf(std::string_view html, std::string_view mark);

    // Closes the browser (bounded by the close limit), resets the stack and removes
    // leftover profile folders. Without a render thread it only cleans up.
    void close_browser();

    // Kills the browser's process tree and retires the render thread.
    void reset();

    // Whether a render thread exists.
    bool has_render_thread() const;

    const RenderOptions& options() const { return options_; }

private:
    using Job = std::function<RenderResult(RenderWorker&)>;
    // Runs a job on the render thread within the watchdog time: a timeout, an error or a
    // crash resets the stack (a first crash is retried on a new browser) and calls
    // `discard`, which drops the job's partial output. True when the job saved.
    bool run_guarded(const Job& job, std::string_view mark, const std::function<void()>& discard);
    void kill_browser_processes();

    RenderOptions options_;
    std::shared_ptr<RenderWorker> worker_;
};

// The worker process's render stack (product timings). Created on first use and
// deliberately never destroyed, so no exit-time destructor waits on a wedged thread.
RenderStack& process_render_stack();

// The calls the rest of the worker makes; they use process_render_stack().
bool render_page_to_pdf(std::string_view url, const std::filesystem::path& target, std::string_view mark,
                        std::string_view afm);
std::optional<std::string> print_html_to_pdf(std::string_view html, std::string_view mark);
void close_browser();

// The work file beside `target` that a capture writes before its final move; its
// name never ends in ".pdf", so a half-written file never counts as a document.
std::filesystem::path render_work_file(const std::filesystem::path& target);

}  // namespace kivotos::render

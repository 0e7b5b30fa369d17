#pragma once
// The period run after its command line was read: registry, state backup, month
// chunks, closing steps. The worker entry passes the executable's folder as the
// application folder; tests pass a folder of their own.
#include <chrono>
#include <filesystem>
#include <functional>

#include "period_download/period_fetch.hpp"
#include "period_download/period_options.hpp"

namespace kivotos::period {

struct RunHooks {
    std::function<void(std::chrono::milliseconds)> sleep;  // page pauses; empty: real sleeping
    int max_pages = PERIOD_MAX_PAGES;                      // a month's pages at the most
};

// The exit status (0, or 2 for bad dates or an unknown client). Unexpected errors are
// thrown, after the browser was closed and this process's run lock removed.
int run_period(const PeriodOptions& options, const std::filesystem::path& app_dir,
               const RunHooks& hooks = {});

}  // namespace kivotos::period

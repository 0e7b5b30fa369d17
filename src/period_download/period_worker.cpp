#include "period_download/period_worker.hpp"

#include <cstdio>
#include <exception>

#include "common/error_text.hpp"
#include "office/app_folder.hpp"
#include "period_download/period_options.hpp"
#include "period_download/period_run.hpp"
#include "platform/platform.hpp"

namespace kivotos::period {
namespace {

void write_err(const std::string& text) {
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace

int period_worker_main(const std::vector<std::string>& args) {
    auto parsed = parse_period_command_line(args);
    if (parsed.help) {
        std::fputs(period_usage().c_str(), stdout);
        std::fflush(stdout);
        return 0;
    }
    if (!parsed.options) {
        write_err(period_usage() + "kivotos --period-download: error: " + parsed.error + "\n");
        return 2;
    }
    try {
        // The state store, run lock and cooldown file are the application folder's,
        // whatever --base-dir says: found by the window's own rule, so that an
        // installed program's period runs share them with its daily runs.
        return run_period(*parsed.options, office::app_folder());
    } catch (const std::exception& e) {
        write_err(std::string("ΣΦΑΛΜΑ: η άντληση περιόδου σταμάτησε από απρόσμενο σφάλμα: ") +
                  exception_text(e) + "\n");
        return 1;
    }
}

}  // namespace kivotos::period

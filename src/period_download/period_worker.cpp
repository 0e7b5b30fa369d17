#include "period_download/period_worker.hpp"

#include <cstdio>
#include <exception>

#include "common/output.hpp"
#include "period_download/dates.hpp"
#include "period_download/period_options.hpp"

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
    const PeriodOptions& options = *parsed.options;
    set_events_enabled(options.json_events);
    try {
        auto from = parse_date(options.from);
        auto to = parse_date(options.to);
        if (!from || !to) {
            log("ΣΦΑΛΜΑ: οι ημερομηνίες θέλουν μορφή ΗΗ/ΜΜ/ΕΕΕΕ.");
            return 2;
        }
        write_err("kivotos --period-download: the period run is not available in this build yet\n");
        return 1;
    } catch (const std::exception& e) {
        write_err(std::string("ΣΦΑΛΜΑ: μη αναμενόμενο σφάλμα: ") + e.what() + "\n");
        return 1;
    }
}

}  // namespace kivotos::period

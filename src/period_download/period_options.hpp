#pragma once
// Command line of the period worker.
#include <optional>
#include <string>
#include <vector>

namespace kivotos::period {

enum class Mode { download, report_only, index_only };

struct PeriodOptions {
    std::string clients;
    std::string base_dir;
    std::string client;
    std::string from;
    std::string to;
    bool skip_existing = false;
    bool report_only = false;
    bool index_only = false;
    bool json_events = false;
    bool structured = true;  // --no-structured: no structured e-invoice, no PDF made from one

    // Index-only wins over report-only.
    Mode mode() const {
        if (index_only) return Mode::index_only;
        if (report_only) return Mode::report_only;
        return Mode::download;
    }
};

// Either options to run with, a request for help, or an error naming what is wrong.
struct ParsedCommandLine {
    std::optional<PeriodOptions> options;
    bool help = false;
    std::string error;
};

ParsedCommandLine parse_period_command_line(const std::vector<std::string>& args);

// The usage line and the options with their help texts.
std::string period_usage();

}  // namespace kivotos::period

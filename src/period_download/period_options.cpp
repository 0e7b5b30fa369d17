#include "period_download/period_options.hpp"

#include <string_view>

#include "common/command_line.hpp"
#include "common/worker_options.hpp"

namespace kivotos::period {
namespace {

constexpr OptionSpec OPTIONS[] = {
    {"--clients", true, true, "VALUE", ""},
    {"--base-dir", true, true, "VALUE", ""},
    {"--client", true, true, "VALUE", ""},
    {"--from", true, true, "DATE", "ΗΗ/ΜΜ/ΕΕΕΕ"},
    {"--to", true, true, "DATE", "ΗΗ/ΜΜ/ΕΕΕΕ"},
    {"--skip-existing", false, false, "", ""},
    {"--report-only", false, false, "", ""},
    {"--index-only", false, false, "", "Μόνο χτίσιμο του ΕΥΡΕΤΗΡΙΟ.csv: ούτε PDF ούτε αναφορά."},
    {JSON_EVENTS_OPTION, false, false, "", ""},
    {NO_STRUCTURED_OPTION, false, false, "", NO_STRUCTURED_HELP},
};

void store(PeriodOptions& o, std::string_view name, const std::string& value) {
    if (name == "--clients") o.clients = value;
    if (name == "--base-dir") o.base_dir = value;
    if (name == "--client") o.client = value;
    if (name == "--from") o.from = value;
    if (name == "--to") o.to = value;
    if (name == "--skip-existing") o.skip_existing = true;
    if (name == "--report-only") o.report_only = true;
    if (name == "--index-only") o.index_only = true;
    if (name == JSON_EVENTS_OPTION) o.json_events = true;
    if (name == NO_STRUCTURED_OPTION) o.structured = false;
}

}  // namespace

std::string period_usage() {
    std::string text =
        "usage: kivotos --period-download --clients PATH --base-dir PATH --client NAME --from DATE --to "
        "DATE\n"
        "                [--skip-existing] [--report-only] [--index-only] [--json-events] "
        "[--no-structured]\n\n"
        "Άντληση παραστατικών περιόδου από το myDATA\n\n"
        "options:\n"
        "  -h, --help\n";
    for (const auto& option : OPTIONS) {
        std::string line = "  " + std::string(option.name);
        if (option.takes_value) line += " " + std::string(option.value_name);
        if (!option.help.empty()) {
            if (line.size() < 26)
                line.resize(26, ' ');
            else
                line += "  ";
            line += option.help;
        }
        text += line + "\n";
    }
    return text;
}

ParsedCommandLine parse_period_command_line(const std::vector<std::string>& args) {
    PeriodOptions options;
    const CommandLineRead read =
        read_command_line(args, OPTIONS, [&](const OptionSpec& option, const std::string& value) {
            store(options, option.name, value);
            return std::optional<std::string>();
        });
    ParsedCommandLine result;
    result.help = read.help;
    result.error = read.error;
    if (!read.help && read.error.empty()) result.options = std::move(options);
    return result;
}

}  // namespace kivotos::period

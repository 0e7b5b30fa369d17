#include "period_download/period_options.hpp"

#include <array>
#include <string_view>

namespace kivotos::period {
namespace {

struct OptionSpec {
    std::string_view name;
    bool takes_value;
    bool required;
    std::string_view help;
};

constexpr std::array<OptionSpec, 9> OPTIONS{{
    {"--clients", true, true, ""},
    {"--base-dir", true, true, ""},
    {"--client", true, true, ""},
    {"--from", true, true, "ΗΗ/ΜΜ/ΕΕΕΕ"},
    {"--to", true, true, "ΗΗ/ΜΜ/ΕΕΕΕ"},
    {"--skip-existing", false, false, ""},
    {"--report-only", false, false, ""},
    {"--index-only", false, false, "Μόνο χτίσιμο του ΕΥΡΕΤΗΡΙΟ.csv: ούτε PDF ούτε αναφορά."},
    {"--json-events", false, false, ""},
}};

const OptionSpec* find_option(std::string_view name) {
    for (const auto& option : OPTIONS)
        if (option.name == name) return &option;
    return nullptr;
}

std::string* value_slot(PeriodOptions& o, std::string_view name) {
    if (name == "--clients") return &o.clients;
    if (name == "--base-dir") return &o.base_dir;
    if (name == "--client") return &o.client;
    if (name == "--from") return &o.from;
    if (name == "--to") return &o.to;
    return nullptr;
}

bool* flag_slot(PeriodOptions& o, std::string_view name) {
    if (name == "--skip-existing") return &o.skip_existing;
    if (name == "--report-only") return &o.report_only;
    if (name == "--index-only") return &o.index_only;
    if (name == "--json-events") return &o.json_events;
    return nullptr;
}

ParsedCommandLine failure(std::string message) {
    ParsedCommandLine result;
    result.error = std::move(message);
    return result;
}

}  // namespace

std::string period_usage() {
    std::string text =
        "usage: kivotos --period-download --clients PATH --base-dir PATH --client NAME --from DATE --to DATE\n"
        "                [--skip-existing] [--report-only] [--index-only] [--json-events]\n\n"
        "Άντληση παραστατικών περιόδου από το myDATA\n\n"
        "options:\n"
        "  -h, --help\n";
    for (const auto& option : OPTIONS) {
        std::string line = "  " + std::string(option.name);
        if (option.takes_value) line += option.name == "--from" || option.name == "--to" ? " DATE" : " VALUE";
        if (!option.help.empty()) {
            if (line.size() < 26) line.resize(26, ' ');
            else line += "  ";
            line += option.help;
        }
        text += line + "\n";
    }
    return text;
}

ParsedCommandLine parse_period_command_line(const std::vector<std::string>& args) {
    PeriodOptions options;
    std::vector<std::string_view> seen;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        if (arg == "-h" || arg == "--help") {
            ParsedCommandLine result;
            result.help = true;
            return result;
        }
        std::string_view name = arg;
        std::optional<std::string> inline_value;
        if (auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            inline_value = std::string(arg.substr(eq + 1));
        }
        const OptionSpec* option = find_option(name);
        if (!option) return failure("unrecognized argument: " + std::string(arg));
        if (option->takes_value) {
            std::string value;
            if (inline_value) {
                value = *inline_value;
            } else {
                if (i + 1 >= args.size()) return failure("argument " + std::string(name) + ": expected one argument");
                value = args[++i];
            }
            *value_slot(options, name) = std::move(value);
        } else {
            if (inline_value) return failure("argument " + std::string(name) + ": ignored explicit argument '" + *inline_value + "'");
            *flag_slot(options, name) = true;
        }
        seen.push_back(option->name);
    }
    std::string missing;
    for (const auto& option : OPTIONS) {
        if (!option.required) continue;
        bool given = false;
        for (auto s : seen) given = given || s == option.name;
        if (!given) missing += (missing.empty() ? "" : ", ") + std::string(option.name);
    }
    if (!missing.empty()) return failure("the following arguments are required: " + missing);
    ParsedCommandLine result;
    result.options = std::move(options);
    return result;
}

}  // namespace kivotos::period

#include "download_invoices/command_line.hpp"

#include <charconv>
#include <optional>

#include "common/strings.hpp"

namespace kivotos::download {
namespace {

struct OptionSpec {
    std::string_view name;
    bool takes_value;
    std::string_view metavar;
    std::string_view help;
};

// Help texts are the system's own words, shown exactly.
constexpr OptionSpec OPTIONS[] = {
    {"--clients", true, "CLIENTS", "CSV file with client details"},
    {"--base-dir", true, "BASE_DIR", "Output folder (a subfolder per client will be created)"},
    {"--env", true, "{prod,dev}", ""},
    {"--max-pages", true, "MAX_PAGES", "Max pages to fetch per client/endpoint per run (safety cap)"},
    {"--since-date", true, "SINCE_DATE",
     "Ignore invoices issued before this date (YYYY-MM-DD). Empty string disables filtering."},
    {"--skip-pending", false, "",
     "Do not retry previously failed/pending PDFs in this run - only fetch documents newly transmitted to "
     "myDATA. The pending list is kept and retried on the next full run."},
    {"--json-events", false, "",
     "Additionally emit machine-readable progress lines prefixed with @@EVENT@@ (used by the new "
     "single-window UI). The normal human-readable log is unaffected."},
    {"--pending-only", false, "",
     "ONLY retry previously failed/pending PDFs - do not fetch new documents from myDATA. Used by the app's "
     "'Εκκρεμή' tab. Refreshes the ΕΚΚΡΕΜΗ_ΠΑΡΑΣΤΑΤΙΚΑ.xlsx lists afterwards."},
    {"--client", true, "CLIENT",
     "Process only the client with this client_folder_name (e.g. for the first sync of a newly added "
     "client)."},
    {"--skip-first-sync", false, "",
     "Skip clients that have never synced before (no saved mark) - used by the app so the everyday download "
     "stays fast; new clients are synced via their dedicated first-sync dialog."},
    {"--marks", true, "MARKS",
     "ΜΟΝΟ αυτά τα MARK (χωρισμένα με κόμμα), αντί για ολόκληρη τη λίστα εκκρεμών. Ισχύει σε "
     "--pending-only."},
    {"--until-date", true, "UNTIL_DATE",
     "Optional: only download invoices issued on/before this date (YYYY-MM-DD, or the word 'yesterday'). "
     "Invoices issued later are kept in the pending list (with their link) and downloaded on a later run - "
     "nothing is lost. Default: no cutoff, download everything."},
};

const OptionSpec* find_option(std::string_view name) {
    for (const auto& option : OPTIONS)
        if (option.name == name) return &option;
    return nullptr;
}

std::optional<int> parse_int(std::string_view text) {
    text = trim_view(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

UsageError usage_error(const std::string& message) {
    return {usage_text() + "kivotos --download: error: " + message + "\n"};
}

// Stores one option's value; an error text when the value is not acceptable.
std::optional<std::string> apply(WorkerOptions& o, std::string_view name, const std::string& value) {
    if (name == "--clients")
        o.clients = value;
    else if (name == "--base-dir")
        o.base_dir = value;
    else if (name == "--env") {
        if (value != "prod" && value != "dev")
            return "argument --env: invalid choice: '" + value + "' (choose from 'prod', 'dev')";
        o.env = value;
    } else if (name == "--max-pages") {
        const auto n = parse_int(value);
        if (!n) return "argument --max-pages: invalid int value: '" + value + "'";
        o.max_pages = *n;
    } else if (name == "--since-date")
        o.since_date = value;
    else if (name == "--client")
        o.client = value;
    else if (name == "--marks")
        o.marks = value;
    else if (name == "--until-date")
        o.until_date = value;
    else if (name == "--skip-pending")
        o.skip_pending = true;
    else if (name == "--json-events")
        o.json_events = true;
    else if (name == "--pending-only")
        o.pending_only = true;
    else if (name == "--skip-first-sync")
        o.skip_first_sync = true;
    return std::nullopt;
}

// A following argument is taken as a value unless it is itself an option; a negative
// number still counts as a value.
bool looks_like_option(std::string_view arg) {
    if (!arg.starts_with('-') || arg.size() < 2) return false;
    return !(arg[1] >= '0' && arg[1] <= '9');
}

}  // namespace

std::string usage_text() {
    std::string text = "usage: kivotos --download [-h]";
    for (const auto& option : OPTIONS) {
        text += " [";
        text += option.name;
        if (option.takes_value) {
            text += ' ';
            text += option.metavar;
        }
        text += ']';
    }
    text += '\n';
    return text;
}

std::string help_text() {
    std::string text = usage_text();
    text += "\noptions:\n  -h, --help            show this help message and exit\n";
    for (const auto& option : OPTIONS) {
        text += "  ";
        text += option.name;
        if (option.takes_value) {
            text += ' ';
            text += option.metavar;
        }
        text += '\n';
        if (!option.help.empty()) {
            text += "                        ";
            text += option.help;
            text += '\n';
        }
    }
    return text;
}

ParsedCommandLine parse_command_line(const std::vector<std::string>& args) {
    WorkerOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-h" || arg == "--help") return HelpRequested{help_text()};
        if (!arg.starts_with("--")) return usage_error("unrecognized arguments: " + arg);

        const auto eq = arg.find('=');
        const std::string_view name = std::string_view(arg).substr(0, eq);
        const OptionSpec* option = find_option(name);
        if (!option) return usage_error("unrecognized arguments: " + arg);

        std::string value;
        if (eq != std::string::npos) {
            if (!option->takes_value)
                return usage_error("argument " + std::string(name) + ": ignored explicit argument '" +
                                   arg.substr(eq + 1) + "'");
            value = arg.substr(eq + 1);
        } else if (option->takes_value) {
            if (i + 1 >= args.size() || looks_like_option(args[i + 1]))
                return usage_error("argument " + std::string(name) + ": expected one argument");
            value = args[++i];
        }
        if (auto error = apply(options, name, value)) return usage_error(*error);
    }
    return options;
}

}  // namespace kivotos::download

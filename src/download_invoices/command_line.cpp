#include "download_invoices/command_line.hpp"

#include <charconv>
#include <optional>

#include "common/command_line.hpp"
#include "common/strings.hpp"
#include "common/worker_options.hpp"

namespace kivotos::download {
namespace {

// Help texts are the system's own words, shown exactly.
constexpr OptionSpec OPTIONS[] = {
    {"--clients", true, false, "CLIENTS", "CSV file with client details"},
    {"--base-dir", true, false, "BASE_DIR", "Output folder (a subfolder per client will be created)"},
    {"--env", true, false, "{prod,dev}", ""},
    {"--max-pages", true, false, "MAX_PAGES", "Max pages to fetch per client/endpoint per run (safety cap)"},
    {"--since-date", true, false, "SINCE_DATE",
     "Ignore invoices issued before this date (YYYY-MM-DD). Empty string disables filtering."},
    {"--skip-pending", false, false, "",
     "Do not retry previously failed/pending PDFs in this run - only fetch documents newly transmitted to "
     "myDATA. The pending list is kept and retried on the next full run."},
    {JSON_EVENTS_OPTION, false, false, "",
     "Additionally emit machine-readable progress lines prefixed with @@EVENT@@ (used by the new "
     "single-window UI). The normal human-readable log is unaffected."},
    {"--pending-only", false, false, "",
     "ONLY retry previously failed/pending PDFs - do not fetch new documents from myDATA. Used by the app's "
     "'Εκκρεμή' tab. Refreshes the ΕΚΚΡΕΜΗ_ΠΑΡΑΣΤΑΤΙΚΑ.xlsx lists afterwards."},
    {"--client", true, false, "CLIENT",
     "Process only the client with this client_folder_name (e.g. for the first sync of a newly added "
     "client)."},
    {"--skip-first-sync", false, false, "",
     "Skip clients that have never synced before (no saved mark) - used by the app so the everyday download "
     "stays fast; new clients are synced via their dedicated first-sync dialog."},
    {"--marks", true, false, "MARKS",
     "ΜΟΝΟ αυτά τα MARK (χωρισμένα με κόμμα), αντί για ολόκληρη τη λίστα εκκρεμών. Ισχύει σε "
     "--pending-only."},
    {"--until-date", true, false, "UNTIL_DATE",
     "Optional: only download invoices issued on/before this date (YYYY-MM-DD, or the word 'yesterday'). "
     "Invoices issued later are kept in the pending list (with their link) and downloaded on a later run - "
     "nothing is lost. Default: no cutoff, download everything."},
    {NO_STRUCTURED_OPTION, false, false, "", NO_STRUCTURED_HELP},
};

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
    else if (name == JSON_EVENTS_OPTION)
        o.json_events = true;
    else if (name == "--pending-only")
        o.pending_only = true;
    else if (name == "--skip-first-sync")
        o.skip_first_sync = true;
    else if (name == NO_STRUCTURED_OPTION)
        o.structured = false;
    return std::nullopt;
}

}  // namespace

std::string usage_text() {
    std::string text = "usage: kivotos --download [-h]";
    for (const auto& option : OPTIONS) {
        text += " [";
        text += option.name;
        if (option.takes_value) {
            text += ' ';
            text += option.value_name;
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
            text += option.value_name;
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
    const CommandLineRead read =
        read_command_line(args, OPTIONS, [&](const OptionSpec& option, const std::string& value) {
            return apply(options, option.name, value);
        });
    if (read.help) return HelpRequested{help_text()};
    if (!read.error.empty()) return usage_error(read.error);
    return options;
}

}  // namespace kivotos::download

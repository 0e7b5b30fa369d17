#pragma once
// The download worker's command line: options as "--name value" or "--name=value".
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kivotos::download {

inline constexpr std::string_view DEFAULT_SINCE_DATE = "2026-06-01";

struct WorkerOptions {
    std::string clients = "clients.csv";
    std::string base_dir = ".";
    std::string env = "prod";
    int max_pages = 20;  // DEFAULT_MAX_PAGES of client_sync.hpp
    std::string since_date = std::string(DEFAULT_SINCE_DATE);
    bool skip_pending = false;
    bool json_events = false;
    bool pending_only = false;
    std::string client;
    bool skip_first_sync = false;
    std::string marks;
    std::string until_date;
    // The structured e-invoice beside each PDF (and a PDF made from it when the
    // provider gives none); --no-structured turns it off.
    bool structured = true;
};

// The help option was given: print `text` and end with status 0.
struct HelpRequested {
    std::string text;
};
// The command line cannot be used: print `message` (usage + error) on standard error
// and end with status 2.
struct UsageError {
    std::string message;
};

using ParsedCommandLine = std::variant<WorkerOptions, HelpRequested, UsageError>;

ParsedCommandLine parse_command_line(const std::vector<std::string>& args);

// The usage line and the help texts of every option.
std::string usage_text();
std::string help_text();

}  // namespace kivotos::download

#include "app/job_commands.hpp"

#include "app/app_constants.hpp"
#include "common/strings.hpp"
#include "common/worker_options.hpp"
#include "platform/platform.hpp"

namespace kivotos::app {

std::vector<std::string> worker_command(const AppPaths& paths, const std::string& worker_option,
                                        const std::vector<std::string>& options) {
    std::vector<std::string> command = {platform::from_path(paths.executable),
                                        worker_option,
                                        "--clients",
                                        platform::from_path(paths.base_dir / platform::to_path(CLIENTS_FILE)),
                                        "--base-dir",
                                        platform::from_path(paths.base_dir),
                                        std::string(JSON_EVENTS_OPTION)};
    command.insert(command.end(), options.begin(), options.end());
    return command;
}

std::string client_option(const std::string& client) {
    return "--client=" + client;
}

std::vector<std::string> run_all_options() {
    return {"--skip-first-sync", "--skip-pending"};
}

std::vector<std::string> daily_run_options() {
    return {};
}

std::vector<std::string> run_client_options(const std::string& client) {
    return {client_option(client), "--skip-pending"};
}

std::vector<std::string> run_pending_options(const std::string& client) {
    return {client_option(client), "--pending-only"};
}

std::vector<std::string> selected_pending_options(const std::string& client,
                                                  const std::vector<std::string>& marks) {
    return {client_option(client), "--pending-only", "--marks", join(marks, ",")};
}

std::string busy_message(const std::string& job) {
    return "Τρέχει ήδη " + job + " — περίμενε να τελειώσει ή πάτα Διακοπή.";
}

}  // namespace kivotos::app

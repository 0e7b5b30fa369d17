#pragma once
// Command lines and start messages of the window's jobs.
#include <string>
#include <vector>

#include "app/app_paths.hpp"

namespace kivotos::app {

// The executable, the worker option, --clients, --base-dir, --json-events, then the
// job's own options: each option and value one argument.
std::vector<std::string> worker_command(const AppPaths& paths, const std::string& worker_option,
                                        const std::vector<std::string>& options);

// "--client=NAME" in one argument, so that any saved name is taken as the value, also
// one that begins with "-" (which a separate argument would turn into an option).
std::string client_option(const std::string& client);

std::vector<std::string> run_all_options();
// The automatic daily download: the whole run, pending retries and first syncs included,
// so that what the pending workbooks promise ("θα ξαναδοκιμαστεί αυτόματα") holds.
std::vector<std::string> daily_run_options();
std::vector<std::string> run_client_options(const std::string& client);
std::vector<std::string> run_pending_options(const std::string& client);
std::vector<std::string> selected_pending_options(const std::string& client,
                                                  const std::vector<std::string>& marks);

// "Τρέχει ήδη {job} — ..." for a job description.
std::string busy_message(const std::string& job);

}  // namespace kivotos::app

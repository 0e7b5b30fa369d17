#pragma once
// How the one executable is started as a worker: the option that names the worker, and
// the options of the output channel that every worker takes. The window builds its
// commands from these; main() dispatches on them before anything else.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivotos {

inline constexpr std::string_view DOWNLOAD_OPTION = "--download";
inline constexpr std::string_view PERIOD_DOWNLOAD_OPTION = "--period-download";
inline constexpr std::string_view CHECK_CREDENTIALS_OPTION = "--check-credentials";
// Progress events on the standard output beside the log lines (worker_events.hpp).
inline constexpr std::string_view JSON_EVENTS_OPTION = "--json-events";
// Both file workers: no structured e-invoice beside the PDFs, and no PDF made from one.
inline constexpr std::string_view NO_STRUCTURED_OPTION = "--no-structured";
// Its help text, the same for both.
inline constexpr std::string_view NO_STRUCTURED_HELP =
    "Χωρίς το δομημένο ηλεκτρονικό παραστατικό: ούτε <MARK>.xml (EN16931 ή myDATA) δίπλα στο PDF, ούτε PDF "
    "φτιαγμένο από αυτό όταν ο πάροχος δεν δίνει PDF.";

enum class Worker { download, period_download, check_credentials };

struct WorkerCall {
    Worker worker;
    std::vector<std::string> args;  // every argument after the worker's option
};

// The worker the arguments ask for: --download is looked for first, so it wins when
// several are present, then --period-download, then --check-credentials; the worker
// parses what follows the first occurrence of its option. Nothing for the window.
std::optional<WorkerCall> worker_call(const std::vector<std::string>& args);

}  // namespace kivotos

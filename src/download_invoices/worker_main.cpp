#include "download_invoices/worker_main.hpp"

#include <cstdio>
#include <exception>

#include "common/error_text.hpp"
#include "download_invoices/command_line.hpp"
#include "download_invoices/run_steps.hpp"
#include "download_invoices/worker_run.hpp"

namespace kivotos::download {
namespace {

void write_to(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

}  // namespace

int download_worker_main(const std::vector<std::string>& args) {
    const ParsedCommandLine parsed = parse_command_line(args);
    if (const auto* help = std::get_if<HelpRequested>(&parsed)) {
        write_to(stdout, help->text);
        return 0;
    }
    if (const auto* error = std::get_if<UsageError>(&parsed)) {
        write_to(stderr, error->message);
        return 2;
    }
    try {
        WorkerSteps steps;
        return run_download(std::get<WorkerOptions>(parsed), steps);
    } catch (const std::exception& e) {
        // The one place where the unexpected becomes an exit status.
        write_to(stderr, std::string("kivotos --download: error: ") + exception_text(e) + "\n");
        return 1;
    }
}

}  // namespace kivotos::download

// kivotos-office-run: the download worker's run, in process, with its pauses shortened
// through the same hooks that the tests use (the paced hosts' clock and sleeper, the
// sync's pauses, the pause after each client), every pause recorded. At the end it
// prints on standard error how long the run took, how much of it was pauses and the
// time of the steps that grow with an office (state saves, index merges, ...).
//
// usage: kivotos-office-run [--pause-scale N] WORKER-ARGUMENTS (those after --download)
//   N divides every pause (default 100; 1 keeps the real pauses).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <variant>

#include "common/step_times.hpp"
#include "download_invoices/command_line.hpp"
#include "download_invoices/run_steps.hpp"
#include "download_invoices/worker_run.hpp"
#include "platform/platform.hpp"

namespace {
using namespace std::chrono;

// Every pause of the run: what the product asked for and what was slept instead. The
// paced hosts' clock runs ahead by what was left out, so their spacing works as it
// would with the real pauses.
class PauseBook {
public:
    explicit PauseBook(long scale) : scale_(scale) {}
    void sleep(nanoseconds asked) {
        if (asked <= nanoseconds::zero()) return;
        const nanoseconds shortened = asked / scale_;
        const auto start = steady_clock::now();
        std::this_thread::sleep_for(shortened);
        slept_ += steady_clock::now() - start;
        asked_ += asked;
        skipped_ += asked - shortened;
        ++pauses_;
    }
    steady_clock::time_point now() const { return steady_clock::now() + skipped_; }
    nanoseconds slept() const { return slept_; }
    nanoseconds asked() const { return asked_; }
    long pauses() const { return pauses_; }

private:
    long scale_;
    nanoseconds slept_{0}, asked_{0}, skipped_{0};
    long pauses_ = 0;
};

double ms(nanoseconds d) {
    return static_cast<double>(d.count()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    long scale = 100;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pause-scale") == 0 && i + 1 < argc) {
            scale = std::max(1L, std::atol(argv[++i]));
            continue;
        }
        args.emplace_back(argv[i]);
    }
    kivotos::platform::set_std_streams_utf8();
    const auto parsed = kivotos::download::parse_command_line(args);
    const auto* options = std::get_if<kivotos::download::WorkerOptions>(&parsed);
    if (!options) {
        std::fprintf(stderr,
                     "usage: kivotos-office-run [--pause-scale N] --clients FILE --base-dir DIR ...\n");
        return 2;
    }

    PauseBook book(scale);
    kivotos::download::RunTimings timings;
    timings.fetch.monotonic_now = [&book] { return book.now(); };
    timings.fetch.sleep = [&book](steady_clock::duration d) { book.sleep(duration_cast<nanoseconds>(d)); };
    timings.sync.sleep = [&book](milliseconds d) { book.sleep(d); };
    timings.sleep = [&book](milliseconds d) { book.sleep(d); };

    const auto start = steady_clock::now();
    int status = 1;
    try {
        kivotos::download::WorkerSteps steps(timings);
        status = kivotos::download::run_download(*options, steps);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kivotos-office-run: %s\n", e.what());
    }
    const auto wall = steady_clock::now() - start;

    std::fprintf(stderr, "office-run: status %d\n", status);
    std::fprintf(stderr, "office-run: wall %.0f ms\n", ms(wall));
    std::fprintf(stderr,
                 "office-run: pauses %ld, slept %.0f ms (the real pauses: %.0f ms, shortened 1/%ld)\n",
                 book.pauses(), ms(book.slept()), ms(book.asked()), scale);
    for (int i = 0; i < static_cast<int>(kivotos::TimedStep::count_); ++i) {
        const auto step = static_cast<kivotos::TimedStep>(i);
        const auto total = kivotos::step_total(step);
        std::fprintf(stderr, "office-run: step %s: %ld, %.0f ms\n",
                     std::string(kivotos::step_name(step)).c_str(), total.count, ms(total.total));
    }
    return status;
}

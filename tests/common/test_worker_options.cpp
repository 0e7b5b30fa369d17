// Which worker the arguments ask for, and what it is handed.
#include <gtest/gtest.h>

#include "common/worker_options.hpp"

namespace kivotos {
namespace {

// Priority decides, not position: with --period-download first and --download third, the download
// worker is chosen and its arguments start after --download, so "--y" is left and "--x" is
// dropped. The whole argument must match, hence "--download=1" and "--downloads" ask for no
// worker.
TEST(WorkerCall, TheFirstWorkerOptionByPriorityTakesWhatFollowsIt) {
    using Args = std::vector<std::string>;
    struct Case {
        const char* what;
        Args args;
        std::optional<Worker> worker;
        Args rest;
    };
    const std::vector<Case> cases = {
        {"the download worker",
         {"X", "--foo", "--download", "--client", "A"},
         Worker::download,
         {"--client", "A"}},
        {"download wins over period",
         {"--period-download", "--x", "--download", "--y"},
         Worker::download,
         {"--y"}},
        {"the period worker", {"--period-download", "--client=Β"}, Worker::period_download, {"--client=Β"}},
        {"the credentials check",
         {"--check-credentials", "--env", "dev"},
         Worker::check_credentials,
         {"--env", "dev"}},
        {"the first occurrence",
         {"--download", "--client", "--download"},
         Worker::download,
         {"--client", "--download"}},
        {"the window", {}, std::nullopt, {}},
        {"the window minimised", {"--minimized"}, std::nullopt, {}},
        {"only the exact option", {"--download=1", "--downloads"}, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        const auto call = worker_call(c.args);
        // Fatal on a mismatch, so that an unexpected call never goes on to dereference an empty
        // expected worker.
        ASSERT_EQ(call.has_value(), c.worker.has_value()) << c.what;
        // Without a worker there is nothing handed over to compare; the rows for the window leave
        // rest empty.
        if (!call) continue;
        EXPECT_EQ(call->worker, *c.worker) << c.what;
        EXPECT_EQ(call->args, c.rest) << c.what;
    }
}

}  // namespace
}  // namespace kivotos

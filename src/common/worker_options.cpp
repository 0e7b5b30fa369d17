#include "common/worker_options.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace kivotos {

std::optional<WorkerCall> worker_call(const std::vector<std::string>& args) {
    constexpr std::array<std::pair<std::string_view, Worker>, 3> WORKERS = {{
        {DOWNLOAD_OPTION, Worker::download},
        {PERIOD_DOWNLOAD_OPTION, Worker::period_download},
        {CHECK_CREDENTIALS_OPTION, Worker::check_credentials},
    }};
    for (const auto& [option, worker] : WORKERS) {
        const auto it = std::find(args.begin(), args.end(), option);
        if (it != args.end()) return WorkerCall{worker, std::vector<std::string>(it + 1, args.end())};
    }
    return std::nullopt;
}

}  // namespace kivotos

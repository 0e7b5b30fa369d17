#include "period_download/dispatch_worker.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "download_invoices/worker_main.hpp"
#include "period_download/period_worker.hpp"

namespace kivotos {

std::optional<int> dispatch_worker(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);

    // --download is looked for first, so it wins when both are present.
    for (std::string_view option : {"--download", "--period-download"}) {
        const auto it = std::find(args.begin(), args.end(), option);
        if (it == args.end()) continue;
        const std::vector<std::string> rest(it + 1, args.end());
        // Output is written as UTF-8 bytes by the output channel; nothing to switch here.
        if (option == "--download") return download::download_worker_main(rest);
        return period::period_worker_main(rest);
    }
    return std::nullopt;
}

}  // namespace kivotos

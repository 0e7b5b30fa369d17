#include "period_download/dispatch_worker.hpp"

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "download_invoices/credentials_check.hpp"
#include "download_invoices/worker_main.hpp"
#include "period_download/period_worker.hpp"
#include "platform/platform.hpp"

namespace kivotos::period {

std::optional<int> dispatch_worker(int argc, char** argv) {
    const std::vector<std::string> args = platform::utf8_arguments(argc, argv);

    // --download is looked for first, so it wins when both are present.
    for (std::string_view option : {std::string_view("--download"), std::string_view("--period-download"),
                                    download::CHECK_CREDENTIALS_OPTION}) {
        const auto it = std::find(args.begin(), args.end(), option);
        if (it == args.end()) continue;
        platform::set_std_streams_utf8();
        const std::vector<std::string> rest(it + 1, args.end());
        if (option == "--download") return download::download_worker_main(rest);
        if (option == "--period-download") return period_worker_main(rest);
        return download::credentials_check_main(rest, std::cin);
    }
    return std::nullopt;
}

}  // namespace kivotos::period

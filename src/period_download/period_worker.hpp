#pragma once
// The --period-download worker: all documents of one client issued between two dates,
// fetched month by month (download, report-only or index-only).
#include <string>
#include <vector>

namespace kivotos::period {

// Runs one period run with the arguments that follow --period-download and returns the
// exit status: 0 when every month was run, 2 for bad dates, an unknown client or a
// command line that cannot be parsed, 1 for an unexpected error.
int period_worker_main(const std::vector<std::string>& args);

}  // namespace kivotos::period

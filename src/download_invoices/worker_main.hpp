#pragma once
#include <string>
#include <vector>

namespace kivotos::download {

// The download worker: parses `args` (everything after --download) and performs one
// run; returns the exit status (0 done, 1 error, 2 lock held or bad command line).
int download_worker_main(const std::vector<std::string>& args);

}  // namespace kivotos::download

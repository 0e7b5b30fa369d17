#pragma once
#include <optional>

namespace kivotos::period {

// Runs the download or period worker when the arguments ask for one and returns its
// exit status; returns nothing when the executable is to open the window.
std::optional<int> dispatch_worker(int argc, char** argv);

}  // namespace kivotos::period

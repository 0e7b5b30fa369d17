#pragma once
#include <string>
#include <vector>

namespace kivotos::app {

// Window mode of the executable: the start sequence after the worker dispatch
// (empty registry, terms, single instance) and then the event loop. Returns the exit
// status of the process.
int run_window(int argc, char** argv);

// Whether the arguments ask for the window minimised (the start at sign-in does).
bool starts_minimized(const std::vector<std::string>& arguments);

}  // namespace kivotos::app

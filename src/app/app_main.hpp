#pragma once

namespace kivotos::app {

// Window mode of the executable: the start sequence after the worker dispatch
// (empty registry, terms, single instance) and then the event loop. Returns the exit
// status of the process.
int run_window(int argc, char** argv);

}  // namespace kivotos::app

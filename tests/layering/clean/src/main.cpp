#include "app/window_module.hpp"
#include "period_download/dispatch_worker.hpp"

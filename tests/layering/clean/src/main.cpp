#include "app/window_module.hpp"
#include "period_download/period_worker.hpp"

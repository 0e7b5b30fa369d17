// The window module's one entry (see window_module.hpp).
#include "app/window_module.hpp"
#include "app/app_main.hpp"
#include "platform/module_export.hpp"

KIVOTOS_MODULE_ENTRY int kivotos_run_window(int argc, char** argv) {
    return kivotos::app::run_window(argc, argv);
}

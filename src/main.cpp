// The one executable: a worker when a worker option is present, otherwise the window.
#include "period_download/dispatch_worker.hpp"
#ifdef KIVOTOS_WITH_APP
#include "app/app_main.hpp"
#endif

int main(int argc, char** argv) {
    // The worker dispatch runs first and never touches the GUI toolkit.
    if (auto status = kivotos::dispatch_worker(argc, argv)) return *status;
#ifdef KIVOTOS_WITH_APP
    return kivotos::app::run_window(argc, argv);
#else
    return 2;
#endif
}

#pragma once
// What the window's benchmarks share: the one QApplication and a watch for the first paint.
#include <QApplication>
#include <QEvent>

#include <chrono>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "app/app_paths.hpp"
#include "app/app_window.hpp"

namespace kivotos::bench {

inline QApplication& qt_app() {
    static int argc = 1;
    static char name[] = "kivotos-bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

class PaintWatch : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return false;
    }
};

// The UI thread's share of a refresh with a new count, `client` shown: each count is
// left to finish before the next refresh, so that counts never pile up.
inline void time_refreshes(benchmark::State& st, const app::AppPaths& paths, const std::string& client) {
    qt_app();
    app::App window(paths, app::WindowTimings{150, 3600000});
    window.show();
    window.select_client(client);
    QApplication::processEvents();
    for (auto _ : st) {
        window.refresh(true);  // the count itself runs on its own thread
        st.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        QApplication::processEvents();
        st.ResumeTiming();
    }
}

}  // namespace kivotos::bench

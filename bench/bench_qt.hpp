#pragma once
// What the window's benchmarks share: the one QApplication and a watch for the first paint.
#include <QApplication>
#include <QEvent>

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

}  // namespace kivotos::bench

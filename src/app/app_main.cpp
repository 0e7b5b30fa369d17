#include "app/app_main.hpp"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>

#include "app/app_constants.hpp"
#include "app/app_icon.hpp"
#include "app/app_paths.hpp"
#include "app/app_window.hpp"
#include "app/clipboard_support.hpp"
#include "app/data_service.hpp"
#include "app/qt_texts.hpp"
#include "app/startup_files.hpp"
#include "app/terms.hpp"
#include "platform/platform.hpp"

static void init_app_resources() {
    Q_INIT_RESOURCE(app);
}

namespace kivotos::app {
namespace {

// Ends the event loop once the watched window has been painted, so that the start-up
// of the real executable can be timed from outside (KIVOTOS_QUIT_AFTER_FIRST_PAINT=1).
class QuitAfterFirstPaint : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return false;
    }
};

}  // namespace

bool starts_minimized(const std::vector<std::string>& arguments) {
    return std::find(arguments.begin(), arguments.end(), START_MINIMIZED_OPTION) != arguments.end();
}

int run_window(int argc, char** argv) {
    QApplication application(argc, argv);
    init_app_resources();
    install_greek_qt_texts(&application);
    QApplication::setApplicationName(QStringLiteral("Kivotos"));
    const AppPaths paths = default_paths();

    ensure_clients_file(paths.base_dir);
    if (!show_disclaimer_once(paths.accept_file, paths.resource_dir)) return 0;

    const InstanceCheck instance = check_single_instance(paths.base_dir, platform::current_pid());
    if (!instance.opens) {
        QMessageBox::warning(nullptr, QStringLiteral("Kivotos"),
                             QStringLiteral("Το Kivotos τρέχει ήδη σε αυτόν τον υπολογιστή.\n"
                                            "Χρησιμοποίησε το ανοιχτό παράθυρο."));
        return 0;
    }

    enable_clipboard_support(&application);
    App window(paths);
    QuitAfterFirstPaint quit_after_paint;
    if (env_value("KIVOTOS_QUIT_AFTER_FIRST_PAINT") == "1") window.installEventFilter(&quit_after_paint);
    if (starts_minimized(platform::utf8_arguments(argc, argv)))
        window.showMinimized();
    else
        window.show();
    if (!instance.other_computer.empty()) {
        // Said once, at the start; the pane keeps it.
        const std::string note = open_elsewhere_text(instance.other_computer);
        window.log(note, "info");
        window.say(note, "info");
    }
    return application.exec();
}

}  // namespace kivotos::app

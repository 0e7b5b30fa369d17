/*
 * Tries the icon file in the resource folder, then the built-in image, and sets the result for the
 * application and for the window if one is given; when neither yields an icon, nothing is changed.
 */
#include "app/app_icon.hpp"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QWidget>

#include "platform/platform.hpp"

namespace kivotos::app {

void set_app_icon(QWidget* window, const std::filesystem::path& resource_dir) {
    QIcon icon;
    const auto ico = resource_dir / "app_icon.ico";
    if (!resource_dir.empty() && QFile::exists(QString::fromStdString(platform::from_path(ico))))
        icon = QIcon(QString::fromStdString(platform::from_path(ico)));
    if (icon.isNull()) icon = QIcon(QStringLiteral(":/kivotos/app_icon.png"));
    if (icon.isNull()) return;
    QApplication::setWindowIcon(icon);
    if (window != nullptr) window->setWindowIcon(icon);
}

}  // namespace kivotos::app

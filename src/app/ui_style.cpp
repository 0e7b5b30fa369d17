#include "app/ui_style.hpp"

#include <QLabel>
#include <QPushButton>

namespace kivotos::app {

QPushButton* flat_button(const QString& text, const char* background, const char* pressed,
                         const char* disabled_text, int point_size, int pad_x, int pad_y, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none; padding: %5px %4px; %6 }"
                       "QPushButton:pressed { background: %2; color: white; }"
                       "QPushButton:disabled { color: %3; }"
                       "QPushButton:focus { outline: 1px dotted white; }")
            .arg(QLatin1String(background), QLatin1String(pressed), QLatin1String(disabled_text))
            .arg(pad_x)
            .arg(pad_y)
            .arg(segoe_ui_css(point_size, true)));
    return button;
}

QString segoe_ui_css(int point_size, bool bold) {
    QString css = QStringLiteral("font-family: 'Segoe UI'; font-size: %1pt;").arg(point_size);
    if (bold) css += QStringLiteral(" font-weight: bold;");
    return css;
}

QLabel* dim_label(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: #666666;"));
    return label;
}

QPushButton* make_stop_button(const QString& text, int point_size, int pad_x, int pad_y, QWidget* parent) {
    QPushButton* button =
        flat_button(text, "#c62828", "#a51f1f", "#eeeeee", point_size, pad_x, pad_y, parent);
    // With nothing to stop it must not look ready: grey, not red.
    button->setStyleSheet(button->styleSheet() +
                          QStringLiteral("QPushButton:disabled { background: #e0e0e0; color: #9e9e9e; }"));
    return button;
}

}  // namespace kivotos::app

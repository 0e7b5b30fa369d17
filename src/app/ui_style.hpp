#pragma once
// The window's shared looks: flat coloured buttons and dim hint labels.
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace kivotos::app {

QPushButton* flat_button(const QString& text, const char* background, const char* pressed,
                         const char* disabled_text, int point_size, int pad_x, int pad_y, QWidget* parent);
// The red stop button of the toolbar and of the period tab.
QPushButton* make_stop_button(const QString& text, int point_size, int pad_x, int pad_y, QWidget* parent);
// The style sheet text of the window's font, Segoe UI of `point_size` points (the
// platform's own font where Segoe UI is missing).
QString segoe_ui_css(int point_size, bool bold = false);
// Text in #666666: totals, folder line, hints.
QLabel* dim_label(const QString& text, QWidget* parent);

}  // namespace kivotos::app

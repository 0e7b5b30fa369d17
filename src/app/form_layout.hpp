#pragma once
// The shared look of the window's small forms (client, office): a grid of labelled
// entries, a red message line and the save/cancel row.
#include <QString>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace kivotos::app {

// An empty grid with the forms' spacing.
QGridLayout* form_grid();

// Row `row` of the grid: the label and, right of it, an entry 46 characters wide named
// by the label (for screen readers) and reached by the label's shortcut.
QLineEdit* add_entry_row(QGridLayout* grid, int row, const QString& label, const QString& object_name,
                         const QString& text, QWidget* parent);

// The form's message line: red, wrapped, named by the text it shows.
QLabel* form_message_line(const QString& object_name, const QString& text, QWidget* parent);

struct FormButtons {
    QHBoxLayout* row = nullptr;
    QPushButton* save = nullptr;
    QPushButton* cancel = nullptr;
};

// "Αποθήκευση" (the default button) and "Άκυρο" at the right end of a row; their object
// names are `prefix` + "_save" and "_cancel".
FormButtons form_buttons(const QString& prefix, QWidget* parent);

}  // namespace kivotos::app

#include "app/form_layout.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kivotos::app {

QGridLayout* form_grid() {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    return grid;
}

QLineEdit* add_entry_row(QGridLayout* grid, int row, const QString& label_text, const QString& object_name,
                         const QString& text, QWidget* parent) {
    auto* label = new QLabel(label_text, parent);
    auto* field = new QLineEdit(text, parent);
    field->setObjectName(object_name);
    field->setAccessibleName(label->text());
    field->setFixedWidth(field->fontMetrics().averageCharWidth() * 46 + 12);
    label->setBuddy(field);
    grid->addWidget(label, row, 0, Qt::AlignLeft);
    grid->addWidget(field, row, 1);
    return field;
}

QLabel* form_message_line(const QString& object_name, const QString& text, QWidget* parent) {
    auto* message = new QLabel(text, parent);
    message->setObjectName(object_name);
    // Named by its text, so that Qt announces each refusal (a name change).
    message->setAccessibleDescription(QStringLiteral("Μήνυμα φόρμας"));
    message->setStyleSheet(QStringLiteral("color: #c62828;"));
    message->setWordWrap(true);
    return message;
}

FormButtons form_buttons(const QString& prefix, QWidget* parent) {
    FormButtons b;
    b.row = new QHBoxLayout;
    b.row->addStretch(1);
    b.save = new QPushButton(QStringLiteral("Αποθήκευση"), parent);
    b.save->setObjectName(prefix + QStringLiteral("_save"));
    b.save->setDefault(true);
    b.cancel = new QPushButton(QStringLiteral("Άκυρο"), parent);
    b.cancel->setObjectName(prefix + QStringLiteral("_cancel"));
    b.row->addWidget(b.save);
    b.row->addSpacing(8);
    b.row->addWidget(b.cancel);
    return b;
}

}  // namespace kivotos::app

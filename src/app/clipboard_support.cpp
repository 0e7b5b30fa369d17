#include "app/clipboard_support.hpp"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace kivotos::app {

namespace {

struct ShortcutRow {
    int virtual_key;
    const char* letter;
    EditAction action;
    int x_key_code;  // the same physical key on X11/Wayland
};

constexpr ShortcutRow SHORTCUT_ROWS[] = {
    {0x56, "v", EditAction::paste, 55},
    {0x43, "c", EditAction::copy, 54},
    {0x58, "x", EditAction::cut, 53},
    {0x41, "a", EditAction::select_all, 38},
};

void perform(QWidget* widget, EditAction action) {
    const char* slot = "paste";
    switch (action) {
        case EditAction::paste:
            slot = "paste";
            break;
        case EditAction::copy:
            slot = "copy";
            break;
        case EditAction::cut:
            slot = "cut";
            break;
        case EditAction::select_all:
            slot = "selectAll";
            break;
    }
    QMetaObject::invokeMethod(widget, slot, Qt::DirectConnection);
}

// The key's symbol as the layout produced it: the letter of Qt's key code, in lower case.
QString key_symbol(const QKeyEvent* event) {
    const int key = event->key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return QString(QChar('a' + (key - Qt::Key_A)));
    if (key > 0 && key < 0x110000 && key != Qt::Key_unknown && key < Qt::Key_Escape)
        return QString::fromUcs4(reinterpret_cast<const char32_t*>(&key), 1).toLower();
    return event->text().toLower();
}

void show_edit_menu(QWidget* widget, const QPoint& global_pos) {
    static QMenu* menu = nullptr;
    if (menu == nullptr) menu = new QMenu;  // one menu for the whole application
    menu->clear();
    menu->setAccessibleName(QStringLiteral("Επεξεργασία"));
    QObject::connect(menu->addAction(QStringLiteral("Αποκοπή")), &QAction::triggered, widget,
                     [widget] { perform(widget, EditAction::cut); });
    QObject::connect(menu->addAction(QStringLiteral("Αντιγραφή")), &QAction::triggered, widget,
                     [widget] { perform(widget, EditAction::copy); });
    QObject::connect(menu->addAction(QStringLiteral("Επικόλληση")), &QAction::triggered, widget,
                     [widget] { perform(widget, EditAction::paste); });
    menu->addSeparator();
    QObject::connect(menu->addAction(QStringLiteral("Επιλογή όλων")), &QAction::triggered, widget,
                     [widget] { perform(widget, EditAction::select_all); });
    widget->setFocus(Qt::PopupFocusReason);
    menu->popup(global_pos);
}

}  // namespace

std::optional<int> physical_virtual_key(const QString& platform_name, quint32 native_scan_code,
                                        quint32 native_virtual_key) {
    if (platform_name == QLatin1String("windows")) return static_cast<int>(native_virtual_key);
    for (const auto& row : SHORTCUT_ROWS)
        if (static_cast<quint32>(row.x_key_code) == native_scan_code) return row.virtual_key;
    return std::nullopt;
}

std::optional<EditAction> clipboard_action(int virtual_key, const QString& key_symbol) {
    for (const auto& row : SHORTCUT_ROWS)
        if (row.virtual_key == virtual_key && key_symbol != QLatin1String(row.letter)) return row.action;
    return std::nullopt;
}

QWidget* text_entry_of(QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr) return nullptr;
    if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QPlainTextEdit*>(widget) ||
        qobject_cast<QTextEdit*>(widget))
        return widget;
    // Mouse events of a text area arrive at its viewport.
    QWidget* parent = widget->parentWidget();
    if (parent && (qobject_cast<QPlainTextEdit*>(parent) || qobject_cast<QTextEdit*>(parent)) &&
        static_cast<QAbstractScrollArea*>(parent)->viewport() == widget)
        return parent;
    return nullptr;
}

bool ClipboardFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (!(key->modifiers() & Qt::ControlModifier)) return false;
        QWidget* entry = text_entry_of(watched);
        if (entry == nullptr) return false;
        const auto code = physical_virtual_key(QGuiApplication::platformName(), key->nativeScanCode(),
                                               key->nativeVirtualKey());
        if (!code) return false;
        const auto action = clipboard_action(*code, key_symbol(key));
        if (!action) return false;
        perform(entry, *action);
        return true;
    }
    if (event->type() == QEvent::ContextMenu) {
        QWidget* entry = text_entry_of(watched);
        if (entry == nullptr) return false;
        show_edit_menu(entry, static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    return false;
}

void enable_clipboard_support(QApplication* application) {
    static ClipboardFilter* filter = nullptr;
    if (filter != nullptr) return;
    filter = new ClipboardFilter(application);
    application->installEventFilter(filter);
}

}  // namespace kivotos::app

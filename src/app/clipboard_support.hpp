#pragma once
// Clipboard shortcuts that work under a Greek keyboard layout, and the Greek edit menu
// of text fields.
#include <QObject>
#include <QString>
#include <optional>

class QApplication;
class QWidget;

namespace kivotos::app {

enum class EditAction { paste, copy, cut, select_all };

// The Windows virtual-key code of the physical key, from the key event's native data
// as the windowing system reports it: Windows gives the code itself; X11, Wayland and
// the test platform give the X key code (evdev code + 8) of the four letters we need.
std::optional<int> physical_virtual_key(const QString& platform_name, quint32 native_scan_code,
                                        quint32 native_virtual_key);

// The action for Ctrl + a key: the row whose virtual-key code matches and whose Latin
// letter differs from the key's own symbol (lower case). With a Latin layout the symbol
// is the letter itself and the widget's own binding acts, so nothing runs twice.
std::optional<EditAction> clipboard_action(int virtual_key, const QString& key_symbol);

// Text-entry widgets: line edits and multi-line text areas (also their viewports).
QWidget* text_entry_of(QObject* object);

// Installs the shortcut handler and the edit menu for the whole application.
void enable_clipboard_support(QApplication* application);

class ClipboardFilter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace kivotos::app

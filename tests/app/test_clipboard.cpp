// Clipboard shortcuts under a Greek layout, the Greek edit menu, and Qt's own texts
// (standard buttons, edit menus) in Greek.
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "app/clipboard_support.hpp"
#include "app_fixture.hpp"

namespace kivotos::app {
namespace {

// Checks clipboard support from the key decision up to real widgets. A platform name, scan code
// and native key become one virtual key code, and that code plus the typed symbol becomes an edit
// action or none. The widget tests install the support on the application object and send events
// by hand, so no real keyboard or window focus decides the outcome. They share one process-wide
// clipboard, so a test that reads it first puts in the text it expects.
TEST(ClipboardShortcuts, PhysicalKeyAndSymbolDecide) {
    EXPECT_EQ(physical_virtual_key("windows", 0, 0x56), 0x56);
    // X key codes are the kernel's codes plus 8, so V is 47 + 8 = 55. The key code decides here
    // and the Greek keysym is ignored.
    EXPECT_EQ(physical_virtual_key("xcb", 55, 0x7f6), 0x56);  // V key, Greek ω keysym
    EXPECT_EQ(physical_virtual_key("wayland", 54, 0), 0x43);
    EXPECT_EQ(physical_virtual_key("xcb", 53, 0), 0x58);
    EXPECT_EQ(physical_virtual_key("xcb", 38, 0), 0x41);
    EXPECT_FALSE(physical_virtual_key("xcb", 56, 0));  // B key: not ours

    // An action needs both one of the four keys and a non-Latin symbol. 0x56 with "ω" pastes, but
    // 0x56 with "v" gives nothing, otherwise the widget's own paste and ours would both run. 0x42
    // with "β" fails on the key, although the symbol is Greek.
    struct Case {
        int vk;
        const char* symbol;
        std::optional<EditAction> action;
    } cases[] = {
        {0x56, "ω", EditAction::paste},
        {0x43, "ψ", EditAction::copy},
        {0x58, "χ", EditAction::cut},
        {0x41, "α", EditAction::select_all},
        {0x56, "v", std::nullopt},  // Latin: the widget's own binding
                                    // acts
        {0x41, "a", std::nullopt},
        {0x42, "β", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clipboard_action(c.vk, QString::fromUtf8(c.symbol)), c.action) << c.symbol;
}

class ClipboardWidgets : public ::testing::Test {
protected:
    // Runs before every test of this fixture on the same qApp, so the call has to tolerate being
    // repeated.
    void SetUp() override { enable_clipboard_support(qApp); }

    // Ctrl + the physical V key, as the offscreen platform reports the X key code.
    static void press_ctrl(QWidget* target, int qt_key, quint32 scan_code) {
        // The native virtual key is 0 and the event carries no text, so the scan code and the Qt
        // key are all the handler has to go on. sendEvent delivers before it returns and takes no
        // ownership, so the event can live on the stack.
        QKeyEvent press(QEvent::KeyPress, qt_key, Qt::ControlModifier, scan_code, 0, 0);
        QApplication::sendEvent(target, &press);
    }
};

TEST_F(ClipboardWidgets, CtrlVPastesExactlyOnceUnderGreekAndLatinLayouts) {
    QApplication::clipboard()->setText(QStringLiteral("KEY-123"));
    // Both rounds press key code 55; the Qt key alone differs. A new field each round keeps the
    // first paste out of the second check.
    for (int key : {0x03A9 /* Ω: Greek layout */, int(Qt::Key_V) /* Latin */}) {
        QLineEdit entry;
        entry.show();
        entry.setFocus();
        press_ctrl(&entry, key, 55);
        // Equality also catches a double paste, which would read "KEY-123KEY-123".
        EXPECT_EQ(entry.text(), QStringLiteral("KEY-123")) << key;
    }
    QPlainTextEdit area;
    press_ctrl(&area, 0x03A9, 55);
    EXPECT_EQ(area.toPlainText(), QStringLiteral("KEY-123"));
    // Greek Ctrl+A selects all, then Greek Ctrl+C copies.
    QLineEdit source(QStringLiteral("αντιγραφή"));
    press_ctrl(&source, 0x0391, 38);
    EXPECT_EQ(source.selectedText(), QStringLiteral("αντιγραφή"));
    // Copy depends on the selection made by the step before. The clipboard still holds "KEY-123"
    // here, so the new text proves that the copy ran.
    press_ctrl(&source, 0x03A8, 54);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("αντιγραφή"));
}

TEST_F(ClipboardWidgets, OtherWidgetsAreLeftAlone) {
    QApplication::clipboard()->setText(QStringLiteral("x"));
    QTreeWidget list;
    list.setColumnCount(1);
    press_ctrl(&list, 0x03A9, 55);  // nothing to paste into, nothing happens
    EXPECT_EQ(text_entry_of(&list), nullptr);
    QPushButton button;
    EXPECT_EQ(text_entry_of(&button), nullptr);
    QPlainTextEdit area;
    // Mouse events of a scroll area arrive at its viewport, so the lookup has to climb from there
    // to the editor that owns it.
    EXPECT_EQ(text_entry_of(area.viewport()), &area);
}

TEST_F(ClipboardWidgets, RightClickMenuOnTextFieldsOnly) {
    // An open popup menu is a top-level widget. The visibility test passes over menus that were
    // closed but not yet deleted.
    auto open_menu = [] {
        for (auto* w : QApplication::topLevelWidgets())
            if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->isVisible()) return menu;
        // The cast gives both returns of the lambda the same type, which its deduced return type
        // requires.
        return static_cast<QMenu*>(nullptr);
    };
    QPushButton button(QStringLiteral("κουμπί"));
    button.show();
    QContextMenuEvent on_button(QContextMenuEvent::Mouse, QPoint(1, 1), QPoint(10, 10));
    QApplication::sendEvent(&button, &on_button);
    EXPECT_EQ(open_menu(), nullptr);

    QLineEdit entry(QStringLiteral("κείμενο"));
    entry.show();
    QContextMenuEvent on_entry(QContextMenuEvent::Mouse, QPoint(1, 1), QPoint(10, 10));
    QApplication::sendEvent(&entry, &on_entry);
    QMenu* menu = open_menu();
    ASSERT_NE(menu, nullptr);
    // Separators become "-", so one comparison covers texts, order and grouping.
    QStringList texts;
    for (auto* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Αποκοπή"), QStringLiteral("Αντιγραφή"),
                                  QStringLiteral("Επικόλληση"), QStringLiteral("-"),
                                  QStringLiteral("Επιλογή όλων")}));
    // The last action is "select all", as the list above shows.
    menu->actions().last()->trigger();
    EXPECT_EQ(entry.selectedText(), QStringLiteral("κείμενο"));
    // Left open, this menu would be found by a later search of the top-level widgets.
    menu->close();
}

// Qt's own texts, where no widget of ours replaces them: the standard buttons of every box
// and the edit menus Qt builds for its text fields.
TEST(QtTexts, StandardButtonsAndEditMenusSpeakGreek) {
    QMessageBox box(
        QMessageBox::Question, QStringLiteral("τίτλος"), QStringLiteral("κείμενο"),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Close);
    // Spelling out the first pair fixes the element type as button and const char*, so the bare
    // braces after it can convert to it.
    for (auto [button, text] : {std::pair{QMessageBox::Yes, "Ναι"},
                                {QMessageBox::No, "Όχι"},
                                {QMessageBox::Ok, "Εντάξει"},
                                {QMessageBox::Cancel, "Άκυρο"},
                                {QMessageBox::Close, "Κλείσιμο"}})
        EXPECT_EQ(box.button(button)->text(), QString::fromUtf8(text)) << text;

    // Takes ownership: Qt leaves a standard context menu to its caller to delete. The text is cut
    // at the tab, which separates the label from its shortcut, so "Αποκοπή\tCtrl+X" compares as
    // "Αποκοπή".
    auto texts_of = [](QMenu* menu) {
        QStringList texts;
        for (auto* action : menu->actions())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text().section('\t', 0, 0));
        delete menu;
        return texts;
    };
    QLineEdit entry(QStringLiteral("κείμενο"));
    EXPECT_EQ(texts_of(entry.createStandardContextMenu()),
              (QStringList{"Αναίρεση", "Επανάληψη", "-", "Αποκοπή", "Αντιγραφή", "Επικόλληση", "Διαγραφή",
                           "-", "Επιλογή όλων"}));
    QPlainTextEdit area(QStringLiteral("κείμενο"));
    EXPECT_EQ(texts_of(area.createStandardContextMenu()),
              (QStringList{"Αναίρεση", "Επανάληψη", "-", "Αποκοπή", "Αντιγραφή", "Επικόλληση", "Διαγραφή",
                           "-", "Επιλογή όλων"}));
}

}  // namespace
}  // namespace kivotos::app

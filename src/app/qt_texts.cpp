#include "app/qt_texts.hpp"

#include <QCoreApplication>

#include <cstring>

namespace kivotos::app {

namespace {

struct GreekText {
    const char* source;
    const char* greek;
};

// The standard buttons, as the platform themes name them (some themes put a mnemonic
// in front of their own wording).
constexpr GreekText BUTTON_TEXTS[] = {
    {"&Yes", "Ναι"},     {"&No", "Όχι"},       {"OK", "Εντάξει"},     {"&OK", "Εντάξει"},
    {"Cancel", "Άκυρο"}, {"&Cancel", "Άκυρο"}, {"Close", "Κλείσιμο"}, {"&Close", "Κλείσιμο"},
};

// The edit menus of line edits and text areas; Qt adds each shortcut after the text.
constexpr GreekText EDIT_MENU_TEXTS[] = {
    {"&Undo", "Αναίρεση"},
    {"&Redo", "Επανάληψη"},
    {"Cu&t", "Αποκοπή"},
    {"&Copy", "Αντιγραφή"},
    {"Copy &Link Location", "Αντιγραφή συνδέσμου"},
    {"&Paste", "Επικόλληση"},
    {"Delete", "Διαγραφή"},
    {"Select All", "Επιλογή όλων"},
};

bool ends_with(const char* text, const char* tail) {
    const size_t n = std::strlen(text), m = std::strlen(tail);
    return n >= m && std::strcmp(text + n - m, tail) == 0;
}

template <size_t N>
QString look_up(const GreekText (&table)[N], const char* source) {
    for (const auto& entry : table)
        if (std::strcmp(entry.source, source) == 0) return QString::fromUtf8(entry.greek);
    return {};
}

}  // namespace

QString GreekQtTexts::translate(const char* context, const char* source_text, const char*, int) const {
    if (context == nullptr || source_text == nullptr) return {};
    // QPlatformTheme and the themes that word some buttons their own way (QGnomeTheme).
    if (ends_with(context, "Theme")) return look_up(BUTTON_TEXTS, source_text);
    if (std::strcmp(context, "QLineEdit") == 0 || std::strcmp(context, "QWidgetTextControl") == 0)
        return look_up(EDIT_MENU_TEXTS, source_text);
    return {};
}

void install_greek_qt_texts(QCoreApplication* application) {
    static GreekQtTexts* texts = nullptr;
    if (texts != nullptr) return;
    texts = new GreekQtTexts(application);
    QCoreApplication::installTranslator(texts);
}

}  // namespace kivotos::app

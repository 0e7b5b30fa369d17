#include "app/plain_symbols.hpp"

#include <QAbstractButton>
#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QTextLayout>
#include <QWidget>

namespace kivotos::app {

namespace {

struct PlainSymbol {
    const char* symbol;
    const char* plain;  // in the common text fonts (DejaVu Sans, Segoe UI)
};

constexpr PlainSymbol PLAIN_SYMBOLS[] = {
    {"📂", "▢"}, {"🗑", "✖"}, {"🔄", "↻"},    {"➕", "+"}, {"⭳", "⇩"}, {"🔗", "↗"},
    {"🔍", "⚲"}, {"🧹", "⌫"}, {"🧱", "▦"}, {"📊", "▤"}, {"📄", "❐"},
};

}  // namespace

bool font_draws(const QFont& font, const QString& text) {
    // Laid out as it would be painted, so that Qt's fallback fonts count; a character
    // that none of them has becomes glyph 0.
    if (text.isEmpty()) return true;
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    for (const QGlyphRun& run : layout.glyphRuns())
        for (quint32 glyph : run.glyphIndexes())
            if (glyph == 0) return false;
    return true;
}

QString with_drawable_symbols(const QString& text, const QFont& font) {
    // One answer per font and symbol: the same few symbols recur on many buttons.
    static QHash<QString, bool> drawable;
    QString shown = text;
    for (const auto& entry : PLAIN_SYMBOLS) {
        const QString symbol = QString::fromUtf8(entry.symbol);
        if (!shown.contains(symbol)) continue;
        const QString key = font.key() + QLatin1Char('|') + symbol;
        auto found = drawable.find(key);
        if (found == drawable.end()) found = drawable.insert(key, font_draws(font, symbol));
        if (!*found) shown.replace(symbol, QString::fromUtf8(entry.plain));
    }
    return shown;
}

void use_drawable_symbols(QWidget* root) {
    for (auto* button : root->findChildren<QAbstractButton*>()) {
        button->ensurePolished();  // a style sheet may set the font
        const QString shown = with_drawable_symbols(button->text(), button->font());
        if (shown != button->text()) button->setText(shown);
    }
}

}  // namespace kivotos::app

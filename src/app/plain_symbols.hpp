#pragma once
// Buttons' symbols (📂, 🗑, 🔄 …) that no installed font can draw would show as empty
// boxes (a Linux desktop without an emoji font): such a symbol is shown as a plain one.
#include <QString>

class QFont;
class QWidget;

namespace kivotos::app {

// Whether `font`, with the fonts Qt falls back to, has a glyph for every character of
// `text`.
bool font_draws(const QFont& font, const QString& text);

// `text` with each symbol that `font` cannot draw replaced by its plain counterpart.
QString with_drawable_symbols(const QString& text, const QFont& font);

// Applies with_drawable_symbols to every button below `root`.
void use_drawable_symbols(QWidget* root);

}  // namespace kivotos::app

#pragma once
// Qt's own texts in Greek: the standard buttons of message boxes and dialogs, and the
// edit menus of text fields. Qt ships no Greek translation of them, so without this a
// question would offer "Yes"/"No".
#include <QTranslator>

class QCoreApplication;

namespace kivotos::app {

// Answers the source texts Qt asks its translators for; every other text is left as is.
class GreekQtTexts : public QTranslator {
    Q_OBJECT
public:
    using QTranslator::QTranslator;
    QString translate(const char* context, const char* source_text, const char* disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return false; }
};

// Installs the translator once for the whole application, before its first window.
void install_greek_qt_texts(QCoreApplication* application);

}  // namespace kivotos::app

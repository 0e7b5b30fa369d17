#pragma once
// The office passphrase form, opened from «Γραφείο»: sets the passphrase once for the
// office, gives it to this computer, or sets a new one in place of a forgotten one. The
// passphrase is only ever in its two masked entries, emptied after each attempt.
#include <QWidget>

#include <string>

#include "office/office_passphrase.hpp"

class QLabel;
class QLineEdit;
class QPushButton;

namespace kivotos::app {

class App;

class PassphraseForm : public QWidget {
    Q_OBJECT
public:
    explicit PassphraseForm(App& app);

    // The form's action in its state ("Ορισμός" or "Ξεκλείδωμα"): true when done (the
    // form then closes).
    bool apply();
    // "Ξέχασα τη φράση…": asks, then turns the form into the setting of a new one.
    bool forget();

    QLineEdit* passphrase() const { return passphrase_; }
    QLineEdit* again() const { return again_; }
    QPushButton* apply_button() const { return apply_; }
    QPushButton* forget_button() const { return forget_; }
    QString intro() const;
    QString message() const;

private:
    void show_state();
    bool setting() const;
    void refuse(const std::string& message);
    // After a new passphrase: the keys this computer cannot read any more, to type again.
    std::string keys_to_type_again() const;

    App& app_;
    office::OfficePassphrase seen_;  // as read when the form opened
    bool replacing_ = false;         // a new one in place of a forgotten one
    QLabel* intro_ = nullptr;
    QLabel* again_label_ = nullptr;
    QLineEdit* passphrase_ = nullptr;
    QLineEdit* again_ = nullptr;
    QLabel* message_ = nullptr;
    QPushButton* apply_ = nullptr;
    QPushButton* forget_ = nullptr;
    QPushButton* close_ = nullptr;
};

}  // namespace kivotos::app

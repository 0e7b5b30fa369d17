#pragma once
// The office form: the office's own myDATA credential (office.json), with which the
// clients that authorised the office in TAXISnet are read.
#include <QWidget>

#include <array>
#include <optional>
#include <string>

#include <variant>

#include "app/credentials_check.hpp"
#include "app/data_service.hpp"

class QLabel;
class QLineEdit;
class QPushButton;

namespace kivotos::app {

class App;

// The form's refusal for these values, or nothing when they may be saved.
std::optional<std::string> office_refusal(const OfficeCredential& values);

class OfficeForm : public QWidget {
    Q_OBJECT
public:
    explicit OfficeForm(App& app);

    // "Αποθήκευση": true when saved (the form then closes).
    bool save();
    // "Αφαίρεση": true when the credential was removed (the form then closes).
    bool remove();

    // 0: ΑΦΜ, 1: aade_user_id, 2: subscription_key.
    QLineEdit* field(size_t i) const { return fields_[i]; }
    QPushButton* remove_button() const { return remove_; }
    CheckRow* check_row() const { return check_; }
    QString message() const;

private:
    void refuse(const std::string& message);
    std::variant<CheckQuestion, std::string> check_question() const;

    App& app_;
    std::array<QLineEdit*, 3> fields_{};
    QPushButton* remove_ = nullptr;
    bool read_failed_ = false;              // the file exists but its read failed: nothing may replace it
    std::optional<OfficeCredential> seen_;  // as the form read it: saved only while the file still is
    QLabel* message_ = nullptr;
    CheckRow* check_ = nullptr;
};

}  // namespace kivotos::app

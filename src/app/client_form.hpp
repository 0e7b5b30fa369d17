#pragma once
// The client form: add or edit one client record.
#include <QWidget>

#include <array>
#include <optional>
#include <string>

#include <variant>

#include "app/credentials_check.hpp"
#include "app/data_service.hpp"

class QLabel;
class QLineEdit;

namespace kivotos::app {

class App;
class CheckRow;

// The refusal text of the form for missing values or a name that cannot be a folder;
// nothing when the values may be saved (the ΑΦΜ check digit is asked about separately,
// except for a client left to the office: its ΑΦΜ must pass). With `office_access` the
// two credentials may both stay empty.
std::optional<std::string> form_refusal(const ClientRecord& values, bool office_access = false);

class ClientForm : public QWidget {
    Q_OBJECT
public:
    // `name` is the client being edited; none (or a name without record) for a new one.
    ClientForm(App& app, const std::optional<std::string>& name);

    // The form's "Αποθήκευση"; true when saved (the form then closes).
    bool save();

    QLineEdit* field(size_t i) const { return fields_[i]; }
    QString message() const;
    CheckRow* check_row() const { return check_; }

private:
    void refuse(const std::string& message);
    // What «Έλεγχος σύνδεσης» asks for the values typed, or what is missing for it.
    std::variant<CheckQuestion, std::string> check_question() const;

    App& app_;
    std::optional<ClientRecord> original_;
    std::array<QLineEdit*, 6> fields_{};
    QLabel* message_ = nullptr;
    CheckRow* check_ = nullptr;
    bool office_access_ = false;
};

}  // namespace kivotos::app

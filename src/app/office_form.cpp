/*
 * Shows the office's credential for editing and saves, removes or checks it. The constructor reads
 * the stored credential once and keeps it in seen_, which both save() and remove() hand to
 * change_office() with the new state. A refused action puts its reason in the message line and
 * leaves the form open with what was typed. A successful one closes the form, refreshes the main
 * window and reports there. The passphrase has a form of its own, opened from here.
 */
#include "app/office_form.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/app_window.hpp"
#include "app/client_actions.hpp"
#include "app/form_layout.hpp"
#include "app/passphrase_form.hpp"
#include "app/qt_strings.hpp"
#include "common/strings.hpp"

namespace kivotos::app {

namespace {

// LABELS, NAMES, fields_of() and fields_ share one order: ΑΦΜ, aade_user_id, subscription_key.
// Changing it in one place would put a value under the wrong label or save it in the wrong member.
constexpr const char* LABELS[3] = {"ΑΦΜ γραφείου:", "aade_user_id γραφείου:", "subscription_key γραφείου:"};
constexpr const char* NAMES[3] = {"office_afm", "office_user", "office_key"};

// The pointers lead into the caller's object, so it must outlive the array. The constructor reads
// through them and save() writes through them.
std::array<std::string*, 3> fields_of(OfficeCredential& c) {
    return {&c.afm, &c.aade_user_id, &c.subscription_key};
}

}  // namespace

std::optional<std::string> office_refusal(const OfficeCredential& v) {
    // Blank fields are refused first, so the message about the check digit only appears for an ΑΦΜ
    // that was actually given. Values of spaces alone count as blank.
    if (trim(v.afm).empty() || trim(v.aade_user_id).empty() || trim(v.subscription_key).empty())
        return "Συμπλήρωσε ΑΦΜ, aade_user_id και subscription_key του γραφείου.";
    if (!office::valid_afm(v.afm))
        return "Το ΑΦΜ «" + trim(v.afm) + "» δεν περνά τον έλεγχο ψηφίου της ΑΑΔΕ (9 ψηφία + ψηφίο ελέγχου).";
    return std::nullopt;
}

OfficeForm::OfficeForm(App& app) : QWidget(&app, Qt::Dialog), app_(app) {
    // close() only schedules the deletion, which happens once control is back in the event loop.
    // That is why save() and remove() can still use app_ after closing.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("office_form"));
    setWindowTitle(QStringLiteral("Γραφείο"));

    OfficeCredential values;
    std::string problem;
    auto read = app_.data().office();
    // A read that failed half-way (a network share, a file another program holds) says
    // nothing of what the file holds, so it is not replaced; one that is not valid JSON
    // can only be mended by writing it anew.
    read_failed_ = !read && read.code();
    // An error code marks a failed read and blocks saving; an error without a code is content that
    // could not be understood, and saving stays possible. A successful read without a credential
    // leaves the fields empty and shows no problem.
    if (read_failed_)
        problem = "Το office.json δεν διαβάστηκε (" + read.error() + ") — δεν αποθηκεύεται τίποτα.";
    else if (!read)
        problem = "Το office.json δεν διαβάστηκε (" + read.error() +
                  ") — δεν άλλαξε. Με «Αποθήκευση» γράφεται από την αρχή με όσα δώσεις εδώ.";
    else if (*read)
        values = **read;
    // Copied before an unreadable key is cleared below, so seen_ keeps the credential exactly as
    // it was read. After any read error it stays empty.
    if (read) seen_ = *read;
    const bool key_unreadable = platform::is_protected_text(values.subscription_key);
    if (key_unreadable) {
        // Protected for another user or computer: it cannot be shown, so it is asked again.
        values.subscription_key.clear();
        problem = "Το κλειδί του γραφείου δεν διαβάζεται σε αυτόν τον υπολογιστή — δώσ' το ξανά.";
    }
    // Taken after the clearing above, so an unreadable key gives an empty entry and never its
    // protected text.
    auto texts = fields_of(values);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(0);
    auto* hint = new QLabel(
        QStringLiteral(
            "Με τα στοιχεία API του γραφείου κατεβαίνουν οι πελάτες που έχουν εξουσιοδοτήσει το γραφείο "
            "(λογιστή) στο TAXISnet: στη φόρμα τους μένουν κενά το aade_user_id και το "
            "subscription_key."),
        this);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    layout->addSpacing(8);
    auto* grid = form_grid();
    for (int i = 0; i < 3; ++i)
        fields_[static_cast<size_t>(i)] =
            add_entry_row(grid, i, QString::fromUtf8(LABELS[i]), QLatin1String(NAMES[i]),
                          qs(*texts[static_cast<size_t>(i)]), this);
    fields_[2]->setEchoMode(QLineEdit::Password);
    layout->addLayout(grid);
    layout->addSpacing(6);
    // The question is built when the check asks for it, so it uses what the entries hold at that
    // moment, saved or not.
    check_ = new CheckRow(
        app_.paths(), [this] { return check_question(); }, this);
    layout->addWidget(check_);
    layout->addSpacing(6);
    message_ = form_message_line(QStringLiteral("office_message"), qs(problem), this);
    layout->addWidget(message_);
    layout->addSpacing(10);
    const FormButtons buttons = form_buttons(QStringLiteral("office"), this);
    remove_ = new QPushButton(QStringLiteral("Αφαίρεση"), this);
    remove_->setObjectName(QStringLiteral("office_remove"));
    remove_->setAccessibleDescription(QStringLiteral("Αφαίρεση της πρόσβασης του γραφείου"));
    remove_->setEnabled(std::filesystem::exists(app_.data().office_file()));
    buttons.row->insertWidget(0, remove_);
    // The passphrase is the office's, not the credential's: a form of its own.
    auto* passphrase = new QPushButton(QStringLiteral("Κωδική φράση γραφείου…"), this);
    passphrase->setObjectName(QStringLiteral("office_passphrase"));
    passphrase->setAccessibleDescription(QStringLiteral(
        "Τα κλειδιά διαβάζονται σε κάθε υπολογιστή του γραφείου που ανοίγει αυτόν τον φάκελο"));
    buttons.row->insertWidget(1, passphrase);
    // The new form's parent is the main window, not this form, so it stays open when this one
    // closes. It deletes itself when closed.
    connect(passphrase, &QPushButton::clicked, this, [this] {
        auto* form = new PassphraseForm(app_);
        form->show();
        form->raise();
        form->activateWindow();
    });
    layout->addLayout(buttons.row);
    connect(buttons.save, &QPushButton::clicked, this, [this] { save(); });
    connect(remove_, &QPushButton::clicked, this, [this] { remove(); });
    connect(buttons.cancel, &QPushButton::clicked, this, &QWidget::close);
    // The window follows the layout's size hint, so it resizes itself when the message line
    // changes and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Gives either the question to ask or, as a string, the reason it cannot be asked. The ΑΦΜ plays
// no part, so the check works before that is filled in.
std::variant<CheckQuestion, std::string> OfficeForm::check_question() const {
    const std::string user = trim(fields_[1]->text().toStdString());
    const std::string key = trim(fields_[2]->text().toStdString());
    if (user.empty() || key.empty())
        return std::string("Συμπλήρωσε το aade_user_id και το subscription_key του γραφείου για τον έλεγχο.");
    return CheckQuestion{CheckSubject::office, {user, key, {}}};
}

QString OfficeForm::message() const {
    return message_->text();
}

void OfficeForm::refuse(const std::string& message) {
    message_->setText(qs(message));
}

bool OfficeForm::save() {
    OfficeCredential values;
    auto targets = fields_of(values);
    // Trimmed here, before the checks, so what is validated is exactly what is stored.
    for (size_t i = 0; i < 3; ++i) *targets[i] = trim(fields_[i]->text().toStdString());
    if (read_failed_) {
        refuse("Το office.json δεν διαβάστηκε — δεν αποθηκεύτηκε τίποτα.");
        return false;
    }
    if (auto refusal = office_refusal(values)) {
        refuse(*refusal);
        return false;
    }
    // Passing seen_ ties the write to the credential this form was opened with. On failure the
    // form stays open and seen_ is unchanged, so another attempt compares with the same state.
    if (const auto saved = app_.data().change_office(values, seen_); !saved) {
        refuse(update_failure_text(saved, office::OFFICE_FILE_NAME));
        return false;
    }
    close();
    app_.refresh(true);
    app_.say("Αποθηκεύτηκαν τα στοιχεία του γραφείου (ΑΦΜ " + values.afm +
                 "). Οι πελάτες χωρίς δικά τους στοιχεία API κατεβαίνουν μέσω γραφείου.",
             "ok");
    return true;
}

bool OfficeForm::remove() {
    if (!ask_yes_no(this, QStringLiteral("Αφαίρεση γραφείου"),
                    QStringLiteral("Να αφαιρεθούν τα στοιχεία πρόσβασης του γραφείου;\n\n"
                                   "Οι πελάτες χωρίς δικά τους στοιχεία API δεν θα κατεβαίνουν πια.")))
        return false;
    // An empty optional in place of the new values asks for the removal; seen_ serves as in
    // save().
    if (const auto removed = app_.data().change_office(std::nullopt, seen_); !removed) {
        refuse(update_failure_text(removed, office::OFFICE_FILE_NAME));
        return false;
    }
    close();
    app_.refresh(true);
    app_.say("Τα στοιχεία πρόσβασης του γραφείου αφαιρέθηκαν.", "info");
    return true;
}

}  // namespace kivotos::app

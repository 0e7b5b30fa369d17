/*
 * Sets, enters or replaces the office passphrase, depending on the state read when the form opens.
 * That state in seen_ and the replacing_ flag decide everything: show_state() derives texts and
 * visible widgets from them, and apply() picks its operation by the same setting() test. forget()
 * only sets the flag and redraws; files are changed by apply() alone. After a successful change,
 * apply() protects the readable keys again, and only then, for a replacement, lists those that
 * must be typed again.
 */
#include "app/passphrase_form.hpp"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/app_constants.hpp"
#include "app/app_window.hpp"
#include "app/client_actions.hpp"
#include "app/form_layout.hpp"
#include "app/qt_strings.hpp"
#include "common/strings.hpp"
#include "office/key_protection.hpp"
#include "office/office_credential.hpp"

namespace kivotos::app {
namespace {

using Phrase = office::OfficePassphrase::State;

// Argon2id takes a moment (up to a second on an older PC): the pointer says the window is
// busy meanwhile.
class BusyPointer {
public:
    // Qt keeps override cursors on a stack, so each set needs exactly one restore. Tying the pair
    // to a scope restores the pointer on every way out.
    BusyPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyPointer() { QApplication::restoreOverrideCursor(); }
    // A copy would restore the cursor a second time when destroyed.
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
};

}  // namespace

PassphraseForm::PassphraseForm(App& app) : QWidget(&app, Qt::Dialog), app_(app) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("passphrase_form"));
    setWindowTitle(QStringLiteral("Κωδική φράση γραφείου"));
    seen_ = office::office_passphrase(app_.data().clients_file());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(0);
    intro_ = new QLabel(this);
    intro_->setObjectName(QStringLiteral("passphrase_intro"));
    intro_->setWordWrap(true);
    // The wrapped text needs a fixed width, about 70 average characters of the current font,
    // because the layout sizes the window from its contents.
    intro_->setFixedWidth(intro_->fontMetrics().averageCharWidth() * 70);
    layout->addWidget(intro_);
    layout->addSpacing(8);
    auto* grid = form_grid();
    passphrase_ =
        add_entry_row(grid, 0, QStringLiteral("Κωδική φράση:"), QStringLiteral("passphrase"), {}, this);
    again_ =
        add_entry_row(grid, 1, QStringLiteral("Ξανά η φράση:"), QStringLiteral("passphrase_again"), {}, this);
    // add_entry_row() returns the entry alone, so its label is fetched from the grid, row 1,
    // column 0. The label must be hidden together with the second entry. The cast gives null if
    // another kind of widget stands there, hence the test in show_state().
    again_label_ = qobject_cast<QLabel*>(grid->itemAtPosition(1, 0)->widget());
    for (auto* field : {passphrase_, again_}) field->setEchoMode(QLineEdit::Password);
    layout->addLayout(grid);
    layout->addSpacing(6);
    message_ = form_message_line(QStringLiteral("passphrase_message"), {}, this);
    layout->addWidget(message_);
    layout->addSpacing(10);
    auto* row = new QHBoxLayout;
    forget_ = new QPushButton(QStringLiteral("Ξέχασα τη φράση…"), this);
    forget_->setObjectName(QStringLiteral("passphrase_forget"));
    row->addWidget(forget_);
    row->addStretch(1);
    apply_ = new QPushButton(this);
    apply_->setObjectName(QStringLiteral("passphrase_apply"));
    apply_->setDefault(true);
    close_ = new QPushButton(QStringLiteral("Άκυρο"), this);
    close_->setObjectName(QStringLiteral("passphrase_close"));
    row->addWidget(apply_);
    row->addSpacing(8);
    row->addWidget(close_);
    layout->addLayout(row);
    connect(apply_, &QPushButton::clicked, this, [this] { apply(); });
    connect(forget_, &QPushButton::clicked, this, [this] { forget(); });
    connect(close_, &QPushButton::clicked, this, &QWidget::close);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Must come last: it touches the widgets made above and gives the apply button its text.
    show_state();
}

// True when a new passphrase is to be chosen, which needs it typed twice; false when an existing
// one is entered or there is nothing to do.
bool PassphraseForm::setting() const {
    return seen_.state == Phrase::none || replacing_;
}

void PassphraseForm::show_state() {
    std::string intro;
    // Tested before the state, because seen_ still says unknown_here while a forgotten passphrase
    // is being replaced.
    if (replacing_)
        intro = "Νέα κωδική φράση για όλο το γραφείο, στη θέση αυτής που ξεχάστηκε. Δώσ' την δύο φορές.";
    else if (seen_.state == Phrase::none)
        intro =
            "Χωρίς κωδική φράση, κάθε κλειδί (των πελατών και του γραφείου) διαβάζεται μόνο στον υπολογιστή "
            "που το αποθήκευσε. Με αυτήν, τα κλειδιά διαβάζονται σε κάθε υπολογιστή του γραφείου που ανοίγει "
            "αυτόν τον φάκελο: ορίζεται μία φορά και δίνεται μία φορά σε κάθε υπολογιστή. Δεν αποθηκεύεται "
            "πουθενά — κράτησέ τη σε ασφαλές μέρος.";
    else if (seen_.state == Phrase::unknown_here)
        intro =
            "Το γραφείο έχει κωδική φράση που δεν έχει δοθεί σε αυτόν τον υπολογιστή: δώσ' την για να "
            "διαβάζονται εδώ τα κλειδιά των πελατών.";
    else if (seen_.state == Phrase::known_here)
        intro =
            "Η κωδική φράση του γραφείου έχει δοθεί σε αυτόν τον υπολογιστή: τα κλειδιά του φακέλου "
            "διαβάζονται εδώ.";
    else
        intro = "Το " + std::string(office::OFFICE_KEY_FILE_NAME) + " δεν διαβάστηκε (" + seen_.error +
                ") — δεν αλλάζει τίποτα.";
    intro_->setText(qs(intro));
    // With a known passphrase or an unreadable key file nothing is asked: the first entry is
    // disabled, the second and the apply button are hidden, and the remaining button reads
    // "Κλείσιμο".
    const bool asks = setting() || seen_.state == Phrase::unknown_here;
    passphrase_->setEnabled(asks);
    again_->setVisible(setting());
    if (again_label_) again_label_->setVisible(setting());
    apply_->setVisible(asks);
    apply_->setText(setting() ? QStringLiteral("Ορισμός") : QStringLiteral("Ξεκλείδωμα"));
    forget_->setVisible(seen_.state == Phrase::unknown_here && !replacing_);
    close_->setText(asks ? QStringLiteral("Άκυρο") : QStringLiteral("Κλείσιμο"));
    if (asks) passphrase_->setFocus();
}

QString PassphraseForm::intro() const {
    return intro_->text();
}

QString PassphraseForm::message() const {
    return message_->text();
}

void PassphraseForm::refuse(const std::string& message) {
    message_->setText(qs(message));
}

bool PassphraseForm::forget() {
    if (!ask_yes_no(
            this, QStringLiteral("Ξέχασα την κωδική φράση"),
            QStringLiteral("Με νέα κωδική φράση, τα κλειδιά που προστατεύτηκαν με την παλιά δεν "
                           "διαβάζονται σε αυτόν τον υπολογιστή: θα τα ξαναδώσεις στη φόρμα κάθε πελάτη "
                           "(και του γραφείου). Τίποτε άλλο δεν χάνεται.\n\nΣε υπολογιστή που ξέρει ακόμη "
                           "την παλιά, δώσε εκεί τη νέα: τα κλειδιά του περνούν μόνα τους στη νέα.\n\nΝα "
                           "οριστεί νέα κωδική φράση;"),
            true))
        return false;
    // Nothing is written yet. Closing the form now leaves the office's passphrase as it was; the
    // replacement happens in apply().
    replacing_ = true;
    show_state();
    return true;
}

std::string PassphraseForm::keys_to_type_again() const {
    const auto clients = app_.data().clients_file();
    // Reads the files anew, so the answer reflects the keys as they stand after the new
    // protection. A registry or office file that cannot be read adds nothing to the list.
    auto read = office::read_office_key_file(office::office_key_file_beside(clients));
    const auto office_key = read ? *read : std::nullopt;
    std::vector<std::string> names;
    if (auto records = office::read_registry(clients))
        for (const auto& r : *records)
            if (office::key_problem(r.subscription_key, office_key) != office::KeyProblem::none)
                names.push_back("«" + r.client_folder_name + "»");
    auto office = office::read_office_file(office::office_file_beside(clients));
    const bool office_unreadable =
        office && *office &&
        office::key_problem((*office)->subscription_key, office_key) != office::KeyProblem::none;
    // The empty result is also a signal: apply() turns its message into a warning only when there
    // is text. The leading space lets the text follow directly on another sentence.
    if (names.empty() && !office_unreadable) return {};
    std::string text = " Ξαναδώσε ";
    if (!names.empty())
        text += "τα κλειδιά των " + join(names, ", ") +
                " (φόρμα «✏️ Στοιχεία» του καθενός)";
    // The "και" appears only after client names. With clients Α and Β and the office key
    // unreadable, the text names «Α», «Β», then "και" and the office key; with the office key
    // alone it starts there.
    if (office_unreadable)
        text += std::string(names.empty() ? "" : " και ") + "το κλειδί του γραφείου (φόρμα «Γραφείο»)";
    return text + ".";
}

bool PassphraseForm::apply() {
    const std::string passphrase = passphrase_->text().toStdString();
    const std::string again = again_->text().toStdString();
    // Never kept beyond the attempt, whatever its outcome.
    passphrase_->clear();
    again_->clear();
    const auto clients = app_.data().clients_file();
    // apply() is public, so the states in which its button is hidden are turned away here too. The
    // entries are already empty by then.
    if (!setting() && seen_.state != Phrase::unknown_here) return false;
    office::FileUpdate done;
    if (setting()) {
        // Checked before any file is touched and before the busy pointer appears.
        if (auto refusal = office::new_passphrase_refusal(passphrase, again)) {
            refuse(*refusal);
            return false;
        }
        const BusyPointer busy;
        // Only a replacement names the key file it replaces, by the id read when the form opened.
        done = office::set_office_passphrase(clients, passphrase,
                                             replacing_ && seen_.file ? seen_.file->id() : std::string());
    } else {
        const BusyPointer busy;
        done = office::enter_office_passphrase(clients, passphrase);
    }
    // The form stays open for another attempt, with both entries empty and the state unchanged.
    if (!done) {
        refuse(update_failure_text(done, office::OFFICE_KEY_FILE_NAME, "δεν άλλαξε τίποτα"));
        return false;
    }
    // The keys this computer can read, protected the way the office now does.
    const auto reprotected = office::reprotect_office_keys(clients);
    std::string said = setting()
                           ? "Ορίστηκε η κωδική φράση του γραφείου. Δώσ' την μία φορά σε κάθε άλλον "
                             "υπολογιστή του γραφείου («Γραφείο» → «Κωδική φράση γραφείου…»)."
                           : "Η κωδική φράση δόθηκε: τα κλειδιά του γραφείου διαβάζονται πια σε αυτόν τον "
                             "υπολογιστή.";
    std::string kind = "ok";
    // The passphrase itself is already in force here, so this failure does not undo it: the
    // message gets a warning and the method still returns true.
    if (!reprotected) {
        said += " Τα κλειδιά όμως δεν ξαναπροστατεύτηκαν: " +
                update_failure_text(reprotected, CLIENTS_FILE, "δεν άλλαξε τίποτα");
        kind = "warn";
    }
    // Must follow the new protection above; asked earlier, it could list keys that this step is
    // about to carry over.
    if (replacing_) {
        const std::string again_typed = keys_to_type_again();
        said += again_typed;
        if (!again_typed.empty()) kind = "warn";
    }
    // The form is deleted later, from the event loop, so the calls through app_ below are still
    // valid.
    close();
    app_.refresh(true);
    app_.log(said, kind);
    app_.say(said, kind);
    return true;
}

}  // namespace kivotos::app

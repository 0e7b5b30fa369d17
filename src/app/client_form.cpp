#include "app/client_form.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/app_constants.hpp"
#include "app/app_window.hpp"
#include "app/client_actions.hpp"
#include "app/credentials_check.hpp"
#include "app/form_layout.hpp"
#include "app/period_tab.hpp"
#include "app/qt_strings.hpp"
#include "common/strings.hpp"
#include "office/key_protection.hpp"
#include "platform/platform.hpp"

namespace kivotos::app {

namespace {

constexpr const char* LABELS[6] = {"Όνομα πελάτη (φάκελος):",
                                   "ΑΦΜ:",
                                   "aade_user_id:",
                                   "subscription_key:",
                                   "Έναρξη άντλησης (ΗΗ/ΜΜ/ΕΕΕΕ):",
                                   "Φάκελος αποθήκευσης (προαιρετικό):"};
constexpr const char* NAMES[6] = {"form_name", "form_afm",   "form_user",
                                  "form_key",  "form_start", "form_output"};

std::array<std::string*, 6> fields_of(ClientRecord& r) {
    return {&r.client_folder_name, &r.afm,        &r.aade_user_id,
            &r.subscription_key,   &r.start_date, &r.output_folder};
}

}  // namespace

std::optional<std::string> form_refusal(const ClientRecord& v, bool office_access) {
    // With the office's credential set, a client may have no credentials of its own.
    const bool via_office = office_access && trim(v.aade_user_id).empty() && trim(v.subscription_key).empty();
    if (trim(v.client_folder_name).empty() || trim(v.afm).empty() ||
        (!via_office && (trim(v.aade_user_id).empty() || trim(v.subscription_key).empty())))
        return office_access
                   ? "Συμπλήρωσε όνομα, ΑΦΜ και τα δύο στοιχεία API (ή άφησέ τα και τα δύο κενά για "
                     "άντληση μέσω γραφείου)."
                   : "Συμπλήρωσε όνομα, ΑΦΜ και τα δύο στοιχεία API.";
    if (v.client_folder_name.find_first_of("\\/:*?\"<>|") != std::string::npos)
        return "Το όνομα γίνεται φάκελος - χωρίς \\ / : * ? \" < > |";
    if (via_office && !office::valid_afm(v.afm))
        return "Μέσω γραφείου ο πελάτης διαβάζεται με τον ΑΦΜ του: το ΑΦΜ «" + trim(v.afm) +
               "» δεν περνά τον έλεγχο ψηφίου της ΑΑΔΕ.";
    return std::nullopt;
}

ClientForm::ClientForm(App& app, const std::optional<std::string>& name)
    : QWidget(&app, Qt::Dialog), app_(app) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("client_form"));
    if (name) original_ = app_.data().client_row(*name);
    setWindowTitle(original_ ? QStringLiteral("Επεξεργασία πελάτη") : QStringLiteral("Νέος πελάτης"));

    ClientRecord values = original_.value_or(ClientRecord{});
    if (!original_) values.start_date = default_period_fields(std::chrono::system_clock::now()).first;
    auto texts = fields_of(values);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(0);
    auto* grid = form_grid();
    for (int i = 0; i < 6; ++i)
        fields_[static_cast<size_t>(i)] =
            add_entry_row(grid, i, QString::fromUtf8(LABELS[i]), QLatin1String(NAMES[i]),
                          qs(*texts[static_cast<size_t>(i)]), this);
    fields_[3]->setEchoMode(QLineEdit::Password);
    layout->addLayout(grid);
    office_access_ = app_.data().office_access();
    layout->addSpacing(6);
    check_ = new CheckRow(
        app_.paths(), [this] { return check_question(); }, this);
    layout->addWidget(check_);
    if (office_access_) {
        layout->addSpacing(6);
        auto* note =
            new QLabel(QStringLiteral("Το γραφείο έχει δικά του στοιχεία API: άφησε κενά το aade_user_id "
                                      "και το subscription_key για άντληση μέσω γραφείου (ο πελάτης "
                                      "πρέπει να έχει εξουσιοδοτήσει το γραφείο στο TAXISnet)."),
                       this);
        note->setObjectName(QStringLiteral("form_office_note"));
        note->setWordWrap(true);
        layout->addWidget(note);
    }
    layout->addSpacing(6);
    // A key protected on another computer (or with a passphrase not given here) is kept
    // as it is unless a new one is typed.
    const bool key_unreadable = original_ && office::is_protected_key(original_->subscription_key);
    message_ = form_message_line(
        QStringLiteral("form_message"),
        key_unreadable
            ? QStringLiteral("Το κλειδί δεν διαβάζεται σε αυτόν τον υπολογιστή: μένει όπως είναι, εκτός "
                             "αν δώσεις νέο.")
            : QString(),
        this);
    layout->addWidget(message_);
    layout->addSpacing(10);
    const FormButtons buttons = form_buttons(QStringLiteral("form"), this);
    layout->addLayout(buttons.row);
    connect(buttons.save, &QPushButton::clicked, this, [this] { save(); });
    connect(buttons.cancel, &QPushButton::clicked, this, &QWidget::close);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

std::variant<CheckQuestion, std::string> ClientForm::check_question() const {
    const std::string afm = trim(fields_[1]->text().toStdString());
    const std::string user = trim(fields_[2]->text().toStdString());
    const std::string key = trim(fields_[3]->text().toStdString());
    if (!user.empty() && !key.empty()) return CheckQuestion{CheckSubject::own, {user, key, {}}};
    if (!user.empty() || !key.empty() || !office_access_)
        return std::string("Συμπλήρωσε το aade_user_id και το subscription_key για τον έλεγχο.");
    // Both left empty: the client is read with the office's access, by its ΑΦΜ.
    if (!office::valid_afm(afm))
        return std::string(
            "Μέσω γραφείου ο έλεγχος γίνεται με τον ΑΦΜ του πελάτη: γράψε πρώτα ένα σωστό ΑΦΜ.");
    const auto office = app_.data().office();
    if (!office || !*office)
        return std::string("Δεν διαβάστηκαν τα στοιχεία του γραφείου (office.json) — δες το «Γραφείο».");
    if (platform::is_protected_text((*office)->subscription_key))
        return std::string(
            "Το κλειδί του γραφείου δεν διαβάζεται σε αυτόν τον υπολογιστή — δώσ' το ξανά στο «Γραφείο».");
    return CheckQuestion{CheckSubject::office_client,
                         {(*office)->aade_user_id, (*office)->subscription_key, afm}};
}

QString ClientForm::message() const {
    return message_->text();
}

void ClientForm::refuse(const std::string& message) {
    message_->setText(qs(message));
}

bool ClientForm::save() {
    ClientRecord values;
    auto targets = fields_of(values);
    for (size_t i = 0; i < 6; ++i) *targets[i] = trim(fields_[i]->text().toStdString());
    // Office access as it is now: another computer may have set or removed it.
    office_access_ = app_.data().office_access();
    if (auto refusal = form_refusal(values, office_access_)) {
        refuse(*refusal);
        return false;
    }
    if (!office::valid_afm(values.afm)) {
        const bool keep =
            ask_yes_no(this, QStringLiteral("Έλεγχος ΑΦΜ"),
                       qs("Το ΑΦΜ «" + values.afm +
                          "» δεν περνά τον έλεγχο ψηφίου της ΑΑΔΕ (9 ψηφία + ψηφίο ελέγχου).\n\n"
                          "Να αποθηκευτεί έτσι;"));
        if (!keep) {
            refuse("Διόρθωσε το ΑΦΜ.");
            return false;
        }
    }
    const std::optional<std::string> old_name =
        original_ ? std::optional<std::string>(original_->client_folder_name) : std::nullopt;
    const bool renamed = old_name && *old_name != values.client_folder_name;
    // A rename carries the client's keys in state.json over: with a state that cannot
    // be read, the renamed client would start from the beginning, so nothing is saved.
    if (renamed) {
        if (auto state = app_.data().state_checked(); !state) {
            refuse("Δεν διαβάστηκε το state.json (" + state.error() + ") — δεν αποθηκεύτηκε τίποτα.");
            return false;
        }
    }
    // The one change of this form, made to the registry as it is now.
    std::optional<ClientRecord> before;
    const auto update = app_.data().update_clients([&](std::vector<ClientRecord>& records)
                                                       -> std::optional<std::string> {
        std::optional<size_t> edited;
        for (size_t i = 0; i < records.size(); ++i)
            if (old_name && records[i].client_folder_name == *old_name) {
                edited = i;
                break;
            }
        if (original_ && !edited)
            return "Ο πελάτης «" + *old_name +
                   "» αφαιρέθηκε από άλλον υπολογιστή όσο ήταν ανοιχτή η φόρμα — δεν αποθηκεύτηκε τίποτα.";
        if (edited && !same_record(records[*edited], *original_))
            return "Ο πελάτης «" + *old_name +
                   "» άλλαξε από άλλον υπολογιστή όσο ήταν ανοιχτή η φόρμα — δεν αποθηκεύτηκε τίποτα. Κλείσε "
                   "τη "
                   "φόρμα και άνοιξέ τη ξανά για να δεις τα τωρινά στοιχεία.";
        for (size_t i = 0; i < records.size(); ++i)
            if (i != edited && records[i].client_folder_name == values.client_folder_name)
                return "Υπάρχει ήδη πελάτης «" + values.client_folder_name + "» — διάλεξε άλλο όνομα.";
        if (edited) {
            before = records[*edited];
            records[*edited] = values;
        } else {
            records.push_back(values);
        }
        return std::nullopt;
    });
    if (!update) {
        refuse(update_failure_text(update, CLIENTS_FILE));
        return false;
    }
    if (renamed && before)
        migrate_client(app_, *old_name, values.client_folder_name,
                       app_.data().client_dir_for(*old_name, before));
    close();
    app_.set_current_client(values.client_folder_name);
    app_.refresh(true);
    app_.select_client(values.client_folder_name);
    app_.say("Ο πελάτης «" + values.client_folder_name + "» αποθηκεύτηκε.", "ok");
    return true;
}

}  // namespace kivotos::app

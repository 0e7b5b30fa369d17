// The office's credential in the window: the "Γραφείο" form, clients left to the office
// in the client form and the client list, and an office.json that cannot be read.
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/client_form.hpp"
#include "app/office_form.hpp"
#include "app/passphrase_form.hpp"
#include "app_fixture.hpp"
#include "platform/platform.hpp"
#include "support/failing_read.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace kivotos::app {
namespace {
namespace fs = std::filesystem;
using test::BoxAnswers;
using test::ClientRow;
using test::DataFolder;

// Passes the check digit rule, so tests that use it are not refused for the number. 8 times 256 is
// 2048, which leaves 2 when divided by 11, and the last digit is 2.
constexpr const char* OFFICE_AFM = "800000002";

// Finds the open form of a type among the window's children, or null if none is visible. Callers
// assert on the result before using it.
template <typename Form>
Form* visible_form(App& w) {
    Form* form = nullptr;
    // A closed form can still be a child of the window, so being found is not enough. If several
    // are visible, the last one found wins.
    for (auto* f : w.findChildren<Form*>())
        if (f->isVisible()) form = f;
    return form;
}

// Gives the name a screen reader would be told. The object must be a widget with an accessible
// interface, because the result of the query is used without a null check.
QString accessible_name(QObject* object) {
    return QAccessible::queryAccessibleInterface(object)->text(QAccessible::Name);
}

// Rows of the client list as "name|access".
QStringList listed(App& w) {
    // Column 3 is read even while it is hidden, so a client with its own credentials shows as
    // "Ίδιος|" with nothing after the bar.
    QStringList rows;
    auto* list = w.findChild<QTreeWidget*>("client_list");
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        rows << list->topLevelItem(i)->text(0) + "|" + list->topLevelItem(i)->text(3);
    return rows;
}

// GoogleTest builds a new fixture for each test, so each one starts with its own data folder.
// Windows are locals of the test body and are gone before the folder is.
class Office : public ::testing::Test {
protected:
    // Each call makes a fresh window over the same folder, which lets a test open the same data
    // again under other conditions.
    std::unique_ptr<App> window() { return test::make_window(folder); }
    // Goes through the real button. The click has to return while the form is still open,
    // otherwise there would be nothing visible to find.
    OfficeForm* open_office(App& w) {
        w.findChild<QPushButton*>("office")->click();
        return visible_form<OfficeForm>(w);
    }
    // Writes the text as it is, past the form and its checks, so a test can supply a plain key or
    // broken JSON.
    void write_office(const std::string& text) const {
        kivotos::test::write_text_file(folder.base() / "office.json", text);
    }
    // Reads the raw text rather than the parsed record, so tests can check what is really on disk.
    std::string office_text() const { return kivotos::test::read_text_file(folder.base() / "office.json"); }
    DataFolder folder;
};

TEST_F(Office, FormSavesTheKeyProtectedShowsItMaskedAndRemovesAfterYes) {
    // The second client has a tax number but an empty user id and key, so only the office can give
    // access to it. That is why the list below starts with one row, not two.
    folder.write_clients({{"Ίδιος"}, {"Μέσω", "094000024", "", ""}});
    auto w = window();
    EXPECT_EQ(listed(*w), QStringList{"Ίδιος|"});
    auto* list = w->findChild<QTreeWidget*>("client_list");
    EXPECT_TRUE(list->isColumnHidden(3));  // no office access: the three columns of before
    OfficeForm* form = open_office(*w);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Γραφείο"));
    EXPECT_EQ(form->field(2)->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(form->remove_button()->isEnabled());  // nothing to remove yet
    for (size_t i = 0; i < 3; ++i) EXPECT_FALSE(accessible_name(form->field(i)).isEmpty()) << i;
    EXPECT_EQ(accessible_name(form->field(2)), QStringLiteral("subscription_key γραφείου:"));

    // The check for empty fields comes before the check digit: an empty ΑΦΜ gets the "fill in"
    // message. "123456789" has a weighted sum of 1004, which leaves 3 when divided by 11, while
    // its last digit is 9.
    struct Refusal {
        std::vector<std::string> values;
        QString message;
    } refusals[] = {
        {{OFFICE_AFM, "office-user", ""}, "Συμπλήρωσε ΑΦΜ, aade_user_id και subscription_key του γραφείου."},
        {{"", "office-user", "ok"}, "Συμπλήρωσε ΑΦΜ, aade_user_id και subscription_key του γραφείου."},
        {{"123456789", "office-user", "ok"},
         "Το ΑΦΜ «123456789» δεν περνά τον έλεγχο ψηφίου της ΑΑΔΕ (9 ψηφία + ψηφίο ελέγχου)."},
    };
    for (const auto& r : refusals) {
        // The same form takes each set of values in turn, so all three fields are overwritten
        // every time.
        for (size_t i = 0; i < 3; ++i) form->field(i)->setText(QString::fromStdString(r.values[i]));
        EXPECT_FALSE(form->save());
        EXPECT_EQ(form->message(), r.message);
        // A refused save must not leave even a partial file behind.
        EXPECT_FALSE(fs::exists(folder.base() / "office.json"));
    }

    // The blanks around the user id are deliberate: the stored value below is expected without
    // them.
    for (size_t i = 0; i < 3; ++i)
        form->field(i)->setText(QString::fromStdString(
            std::vector<std::string>{OFFICE_AFM, " office-user ", "the-office-key"}[i]));
    // Asserted, since the lines below parse the file this writes.
    ASSERT_TRUE(form->save());
    EXPECT_EQ(w->status_kind(), "ok");
    const auto stored = nlohmann::json::parse(office_text());
    EXPECT_EQ(stored["aade_user_id"], "office-user");
    EXPECT_EQ(stored["afm"], OFFICE_AFM);
    EXPECT_TRUE(platform::is_protected_text(stored["subscription_key"].get<std::string>()));
    // Searches the whole file, so the plain key may not turn up under another field either.
    EXPECT_EQ(office_text().find("the-office-key"), std::string::npos);
    // The client without credentials of its own is listed now, through the office.
    EXPECT_EQ(listed(*w), (QStringList{"Ίδιος|", "Μέσω|μέσω γραφείου"}));
    EXPECT_FALSE(list->isColumnHidden(3));
    EXPECT_EQ(list->headerItem()->text(3), QStringLiteral("Πρόσβαση"));
    EXPECT_TRUE(w->totals_text().startsWith(QStringLiteral("2 πελάτες"))) << w->totals_text().toStdString();

    // Opening the form again shows that the protected key can be read back: the field holds the
    // plain text, and only its echo mode hides it on screen.
    form = open_office(*w);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->field(1)->text(), QStringLiteral("office-user"));
    EXPECT_EQ(form->field(2)->text(), QStringLiteral("the-office-key"));
    EXPECT_TRUE(form->remove_button()->isEnabled());
    {
        // Answers the confirmation box with No and records what was asked. The inner block ends
        // this object before the next one is set up with Yes.
        BoxAnswers answers({QMessageBox::No});
        EXPECT_FALSE(form->remove());
        ASSERT_EQ(answers.seen().size(), 1u);
        EXPECT_EQ(answers.seen()[0].title, QStringLiteral("Αφαίρεση γραφείου"));
        EXPECT_TRUE(fs::exists(folder.base() / "office.json"));
    }
    BoxAnswers answers({QMessageBox::Yes});
    EXPECT_TRUE(form->remove());
    EXPECT_FALSE(fs::exists(folder.base() / "office.json"));
    // Without the office the second client has no access left, so it drops out of the list and the
    // column hides again.
    EXPECT_EQ(listed(*w), QStringList{"Ίδιος|"});
    EXPECT_TRUE(list->isColumnHidden(3));
}

TEST_F(Office, ClientFormLeavesCredentialsEmptyOnlyWithTheOfficeAndAValidAfm) {
    folder.write_clients({{"Α"}});
    auto w = window();
    // Passing nullopt opens the form for a new client. The lookup goes by visibility, so the
    // previous form has to be closed before this is called again.
    auto new_form = [&] {
        w->open_client_form(std::nullopt);
        return visible_form<ClientForm>(*w);
    };
    // Fills the fields from the first one on, as many as there are values. Six values overwrite
    // the whole form, so nothing stays from the attempt before.
    auto fill = [](ClientForm* form, const std::vector<std::string>& values) {
        for (size_t i = 0; i < values.size(); ++i) form->field(i)->setText(QString::fromStdString(values[i]));
    };

    ClientForm* form = new_form();
    ASSERT_NE(form, nullptr);
    // The note about the office appears only when there is one; it is looked up again below once
    // the file exists.
    EXPECT_EQ(form->findChild<QLabel*>("form_office_note"), nullptr);
    // The same values are refused here and accepted at the end of the test. The only difference is
    // the office.json written in between.
    fill(form, {"Β", "094000024", "", "", "", ""});
    EXPECT_FALSE(form->save());
    EXPECT_EQ(form->message(), QStringLiteral("Συμπλήρωσε όνομα, ΑΦΜ και τα δύο στοιχεία API."));
    form->close();

    // Written while the window is open: the next form has to notice the file without a restart.
    write_office(R"({"aade_user_id": "office-user", "subscription_key": "plain-key", "afm": "800000002"})");
    form = new_form();
    ASSERT_NE(form, nullptr);
    ASSERT_NE(form->findChild<QLabel*>("form_office_note"), nullptr);
    fill(form, {"Β", "094000024", "u", "", "", ""});  // one credential alone is still refused
    EXPECT_FALSE(form->save());
    EXPECT_TRUE(form->message().startsWith(QStringLiteral("Συμπλήρωσε όνομα, ΑΦΜ και τα δύο στοιχεία API")));
    // Both credentials are empty, so the client would be read through the office by its tax
    // number, and that number must pass the check digit.
    fill(form, {"Β", "123456789", "", "", "", ""});
    EXPECT_FALSE(form->save());
    EXPECT_EQ(form->message(), QStringLiteral("Μέσω γραφείου ο πελάτης διαβάζεται με τον ΑΦΜ του: το ΑΦΜ "
                                              "«123456789» δεν περνά τον έλεγχο ψηφίου της ΑΑΔΕ."));
    fill(form, {"Β", "094000024", "", "", "", ""});
    ASSERT_TRUE(form->save());
    const auto records = w->data().clients_raw();
    // Asserted before indexing, as records[1] would be out of range if the save had added nothing.
    ASSERT_EQ(records.size(), 2u);
    // The stored record keeps both fields empty. The office's credential is not copied into the
    // client, so the client follows the office if that changes.
    EXPECT_EQ(records[1].aade_user_id, "");
    EXPECT_EQ(records[1].subscription_key, "");
    EXPECT_EQ(listed(*w), (QStringList{"Α|", "Β|μέσω γραφείου"}));
    // Listed like any other: it becomes the current client and can be started.
    EXPECT_EQ(w->current_client(), "Β");
    EXPECT_TRUE(w->findChild<QPushButton*>("run_client")->isEnabled());
    // The hand-written plain key stays as it is: only the office form writes office.json.
    EXPECT_EQ(office_text(),
              R"({"aade_user_id": "office-user", "subscription_key": "plain-key", "afm": "800000002"})");
}

TEST_F(Office, AnOfficeFileThatCannotBeReadIsSaidOnceAndLeftAlone) {
    folder.write_clients({{"Ίδιος"}, {"Μέσω", "094000024", "", ""}});
    // Cut off after the last colon, so the file can be read but is not valid JSON.
    const std::string broken = R"({"aade_user_id": "office-user", "subscription_key": )";
    write_office(broken);
    auto w = window();
    EXPECT_EQ(w->status_kind(), "warn");
    // Only the start and the end of the message are compared; the reason in the brackets between
    // them is left open.
    EXPECT_TRUE(w->status_text().startsWith(QStringLiteral("Το office.json δεν διαβάστηκε (")))
        << w->status_text().toStdString();
    EXPECT_TRUE(w->status_text().endsWith(QStringLiteral("Το αρχείο δεν άλλαξε.")))
        << w->status_text().toStdString();
    // An office that cannot be read counts as no office here: the client that depends on it is not
    // listed.
    EXPECT_EQ(listed(*w), QStringList{"Ίδιος|"});
    // Replaces the warning, so a repeated one would show up as a change of the status text after
    // the refresh.
    w->say("Έτοιμο.");
    w->refresh(false);  // the same fault is not said again at every refresh
    EXPECT_EQ(w->status_text(), QStringLiteral("Έτοιμο."));

    // The form states the fault itself, even though the window has already said it and stays quiet
    // on refresh.
    OfficeForm* form = open_office(*w);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->message().startsWith(QStringLiteral("Το office.json δεν διαβάστηκε")))
        << form->message().toStdString();
    form->close();
    // Opening and closing the form must not rewrite the file, so the user's text is still there to
    // be repaired.
    EXPECT_EQ(office_text(), broken);
}

TEST_F(Office, AnOfficeFileWhoseReadFailsIsNeverReplacedByTheForm) {
    folder.write_clients({{"Ίδιος"}});
    // Here the read itself fails, unlike the test above where the content is malformed. The form
    // cannot know what the file holds, so saving over it could destroy a good credential.
    const auto office = kivotos::test::make_failing_read_file(folder.base() / "office.json");
    auto w = window();
    OfficeForm* form = open_office(*w);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->message().endsWith(QStringLiteral("δεν αποθηκεύεται τίποτα.")))
        << form->message().toStdString();
    // The values are complete and the tax number is valid, so the refusal can only come from the
    // failed read and not from the field checks.
    for (size_t i = 0; i < 3; ++i)
        form->field(i)->setText(QString::fromStdString(std::vector<std::string>{OFFICE_AFM, "u", "k"}[i]));
    EXPECT_FALSE(form->save());
    EXPECT_EQ(form->message(), QStringLiteral("Το office.json δεν διαβάστηκε — δεν αποθηκεύτηκε τίποτα."));
    // The file still fails to read as before, which shows that the save did not put a new one in
    // its place.
    EXPECT_TRUE(kivotos::test::is_failing_read_file(office));
}

}  // namespace
}  // namespace kivotos::app

namespace kivotos::app {
namespace {

// The office passphrase from «Γραφείο», on three computers (three local key stores): set
// on the first, refused when wrong and taken when right on the second, and replaced on a
// third that forgot it, which names the keys to type again.
TEST_F(Office, ThePassphraseIsSetOnceGivenOnEachComputerAndReplacedWhenForgotten) {
    // Each subfolder plays the local key store of one computer, while the data folder is shared by
    // all three.
    kivotos::test::TempDir stores{"stores"};
    folder.write_clients({{"Α", "094014201", "u1", "client-key"}});
    write_office(R"({"aade_user_id":"office-user","subscription_key":"office-key","afm":"800000002"})");
    // The passphrase form is reached through the office form but has to outlive it: the office
    // form is closed before the lookup, which searches the window's children.
    auto open_passphrase = [&](App& w) {
        OfficeForm* office = open_office(w);
        office->findChild<QPushButton*>("office_passphrase")->click();
        office->close();
        return visible_form<PassphraseForm>(w);
    };
    const QString passphrase = QStringLiteral("η φράση του γραφείου");
    {
        // Set before the window is made, so that the window works with this store. It is destroyed
        // after the window, which therefore never sees the old value come back.
        kivotos::test::ScopedEnv first("XDG_DATA_HOME", (stores / "first").string());
        auto w = window();
        PassphraseForm* form = open_passphrase(*w);
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(form->intro().startsWith(QStringLiteral("Χωρίς κωδική φράση")));
        EXPECT_EQ(form->apply_button()->text(), QStringLiteral("Ορισμός"));
        EXPECT_FALSE(form->forget_button()->isVisible());
        EXPECT_EQ(form->passphrase()->echoMode(), QLineEdit::Password);
        EXPECT_EQ(accessible_name(form->again()), QStringLiteral("Ξανά η φράση:"));
        // Seven characters, typed the same in both fields, so the length is the reason for the
        // refusal and not a mismatch.
        form->passphrase()->setText(QStringLiteral("σύντομη"));
        form->again()->setText(QStringLiteral("σύντομη"));
        EXPECT_FALSE(form->apply());
        EXPECT_EQ(form->message(), QStringLiteral("Η κωδική φράση θέλει τουλάχιστον 10 χαρακτήρες."));
        EXPECT_TRUE(form->passphrase()->text().isEmpty());  // never kept
        form->passphrase()->setText(passphrase);
        form->again()->setText(passphrase);
        ASSERT_TRUE(form->apply());
        EXPECT_TRUE(w->status_text().startsWith(QStringLiteral("Ορίστηκε η κωδική φράση του γραφείου.")))
            << w->status_text().toStdString();
    }
    // Setting the phrase rewrites the keys already stored. The user id in front stays readable,
    // and only the key after it gets the new form.
    EXPECT_NE(kivotos::test::read_text_file(folder.base() / "clients.csv").find(",u1,obox:"),
              std::string::npos);
    EXPECT_NE(office_text().find("obox:"), std::string::npos);
    // Taken after the phrase is set, so it holds the sealed keys. The wrong attempt on the second
    // computer is compared with it.
    const std::string registry = kivotos::test::read_text_file(folder.base() / "clients.csv");
    {
        kivotos::test::ScopedEnv second("XDG_DATA_HOME", (stores / "second").string());
        auto w = window();
        const QString unreadable = QStringLiteral(
            "Η κωδική φράση του γραφείου δεν έχει δοθεί σε αυτόν τον υπολογιστή: τα κλειδιά των «Α» δεν "
            "διαβάζονται εδώ και παραλείπονται. Δώσ' την μία φορά στο «Γραφείο» → «Κωδική φράση γραφείου…».");
        // The new store does not know the phrase, so the window says so as it opens and names the
        // clients whose keys it cannot read.
        EXPECT_EQ(w->status_text(), unreadable);
        w->refresh(false);
        // Counted in the pane because the status line holds one text and could not show a
        // repetition.
        EXPECT_EQ(w->message_pane_text().count(unreadable), 1) << "said once";
        PassphraseForm* form = open_passphrase(*w);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->apply_button()->text(), QStringLiteral("Ξεκλείδωμα"));
        EXPECT_TRUE(form->forget_button()->isVisible());
        // Long enough at 19 characters, so it is refused for being wrong and not for its length.
        // The second field stays empty, as unlocking needs the phrase once.
        form->passphrase()->setText(QStringLiteral("μια λάθος φράση εδώ"));
        EXPECT_FALSE(form->apply());
        EXPECT_EQ(form->message(), QStringLiteral("Λάθος κωδική φράση — δεν άλλαξε τίποτα."));
        EXPECT_EQ(kivotos::test::read_text_file(folder.base() / "clients.csv"), registry);
        form->passphrase()->setText(passphrase);
        ASSERT_TRUE(form->apply());
        // Both keys come back as they were first written, so the round trip through the sealed
        // files loses nothing.
        EXPECT_EQ(w->data().client_row("Α")->subscription_key, "client-key");
        EXPECT_EQ(w->data().office().value()->subscription_key, "office-key");
    }
    {
        // A third empty store. The files are still sealed with the first phrase, which this
        // computer is never given.
        kivotos::test::ScopedEnv third("XDG_DATA_HOME", (stores / "third").string());
        auto w = window();
        PassphraseForm* form = open_passphrase(*w);
        ASSERT_NE(form, nullptr);
        {
            // Forgetting asks for confirmation; the block limits the prepared answer to this one
            // question.
            BoxAnswers answers({QMessageBox::Yes});
            ASSERT_TRUE(form->forget());
            ASSERT_EQ(answers.seen().size(), 1u);
            EXPECT_EQ(answers.seen()[0].title, QStringLiteral("Ξέχασα την κωδική φράση"));
        }
        // The same open form goes back from unlocking to setting, so a new phrase can be typed at
        // once, again in both fields.
        EXPECT_EQ(form->apply_button()->text(), QStringLiteral("Ορισμός"));
        form->passphrase()->setText(QStringLiteral("μια καινούργια φράση"));
        form->again()->setText(QStringLiteral("μια καινούργια φράση"));
        ASSERT_TRUE(form->apply());
        // The old keys cannot be opened without the old phrase, so the message lists what has to
        // be typed again: the key of Α and the office's own.
        EXPECT_TRUE(w->status_text().endsWith(QStringLiteral(
            " Ξαναδώσε τα κλειδιά των «Α» (φόρμα «✏️ Στοιχεία» "
            "του καθενός) και το κλειδί του γραφείου (φόρμα "
            "«Γραφείο»).")))
            << w->status_text().toStdString();
        // A warning although the new phrase was accepted, because the keys are unusable until they
        // are typed again.
        EXPECT_EQ(w->status_kind(), "warn");
    }
}

}  // namespace
}  // namespace kivotos::app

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
#include "app_fixture.hpp"
#include "platform/platform.hpp"
#include "support/failing_read.hpp"
#include "support/temp_dir.hpp"

namespace kivotos::app {
namespace {
namespace fs = std::filesystem;
using test::BoxAnswers;
using test::ClientRow;
using test::DataFolder;

constexpr const char* OFFICE_AFM = "800000002";

template <typename Form>
Form* visible_form(App& w) {
    Form* form = nullptr;
    for (auto* f : w.findChildren<Form*>())
        if (f->isVisible()) form = f;
    return form;
}

QString accessible_name(QObject* object) {
    return QAccessible::queryAccessibleInterface(object)->text(QAccessible::Name);
}

// Rows of the client list as "name|access".
QStringList listed(App& w) {
    QStringList rows;
    auto* list = w.findChild<QTreeWidget*>("client_list");
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        rows << list->topLevelItem(i)->text(0) + "|" + list->topLevelItem(i)->text(3);
    return rows;
}

class Office : public ::testing::Test {
protected:
    std::unique_ptr<App> window() { return test::make_window(folder); }
    OfficeForm* open_office(App& w) {
        w.findChild<QPushButton*>("office")->click();
        return visible_form<OfficeForm>(w);
    }
    void write_office(const std::string& text) const {
        kivotos::test::write_text_file(folder.base() / "office.json", text);
    }
    std::string office_text() const { return kivotos::test::read_text_file(folder.base() / "office.json"); }
    DataFolder folder;
};

TEST_F(Office, FormSavesTheKeyProtectedShowsItMaskedAndRemovesAfterYes) {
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
        for (size_t i = 0; i < 3; ++i) form->field(i)->setText(QString::fromStdString(r.values[i]));
        EXPECT_FALSE(form->save());
        EXPECT_EQ(form->message(), r.message);
        EXPECT_FALSE(fs::exists(folder.base() / "office.json"));
    }

    for (size_t i = 0; i < 3; ++i)
        form->field(i)->setText(QString::fromStdString(
            std::vector<std::string>{OFFICE_AFM, " office-user ", "the-office-key"}[i]));
    ASSERT_TRUE(form->save());
    EXPECT_EQ(w->status_kind(), "ok");
    const auto stored = nlohmann::json::parse(office_text());
    EXPECT_EQ(stored["aade_user_id"], "office-user");
    EXPECT_EQ(stored["afm"], OFFICE_AFM);
    EXPECT_TRUE(platform::is_protected_text(stored["subscription_key"].get<std::string>()));
    EXPECT_EQ(office_text().find("the-office-key"), std::string::npos);
    // The client without credentials of its own is listed now, through the office.
    EXPECT_EQ(listed(*w), (QStringList{"Ίδιος|", "Μέσω|μέσω γραφείου"}));
    EXPECT_FALSE(list->isColumnHidden(3));
    EXPECT_EQ(list->headerItem()->text(3), QStringLiteral("Πρόσβαση"));
    EXPECT_TRUE(w->totals_text().startsWith(QStringLiteral("2 πελάτες"))) << w->totals_text().toStdString();

    form = open_office(*w);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->field(1)->text(), QStringLiteral("office-user"));
    EXPECT_EQ(form->field(2)->text(), QStringLiteral("the-office-key"));
    EXPECT_TRUE(form->remove_button()->isEnabled());
    {
        BoxAnswers answers({QMessageBox::No});
        EXPECT_FALSE(form->remove());
        ASSERT_EQ(answers.seen().size(), 1u);
        EXPECT_EQ(answers.seen()[0].title, QStringLiteral("Αφαίρεση γραφείου"));
        EXPECT_TRUE(fs::exists(folder.base() / "office.json"));
    }
    BoxAnswers answers({QMessageBox::Yes});
    EXPECT_TRUE(form->remove());
    EXPECT_FALSE(fs::exists(folder.base() / "office.json"));
    EXPECT_EQ(listed(*w), QStringList{"Ίδιος|"});
    EXPECT_TRUE(list->isColumnHidden(3));
}

TEST_F(Office, ClientFormLeavesCredentialsEmptyOnlyWithTheOfficeAndAValidAfm) {
    folder.write_clients({{"Α"}});
    auto w = window();
    auto new_form = [&] {
        w->open_client_form(std::nullopt);
        return visible_form<ClientForm>(*w);
    };
    auto fill = [](ClientForm* form, const std::vector<std::string>& values) {
        for (size_t i = 0; i < values.size(); ++i) form->field(i)->setText(QString::fromStdString(values[i]));
    };

    ClientForm* form = new_form();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->findChild<QLabel*>("form_office_note"), nullptr);
    fill(form, {"Β", "094000024", "", "", "", ""});
    EXPECT_FALSE(form->save());
    EXPECT_EQ(form->message(), QStringLiteral("Συμπλήρωσε όνομα, ΑΦΜ και τα δύο στοιχεία API."));
    form->close();

    write_office(R"({"aade_user_id": "office-user", "subscription_key": "plain-key", "afm": "800000002"})");
    form = new_form();
    ASSERT_NE(form, nullptr);
    ASSERT_NE(form->findChild<QLabel*>("form_office_note"), nullptr);
    fill(form, {"Β", "094000024", "u", "", "", ""});  // one credential alone is still refused
    EXPECT_FALSE(form->save());
    EXPECT_TRUE(form->message().startsWith(QStringLiteral("Συμπλήρωσε όνομα, ΑΦΜ και τα δύο στοιχεία API")));
    fill(form, {"Β", "123456789", "", "", "", ""});
    EXPECT_FALSE(form->save());
    EXPECT_EQ(form->message(), QStringLiteral("Μέσω γραφείου ο πελάτης διαβάζεται με τον ΑΦΜ του: το ΑΦΜ "
                                              "«123456789» δεν περνά τον έλεγχο ψηφίου της ΑΑΔΕ."));
    fill(form, {"Β", "094000024", "", "", "", ""});
    ASSERT_TRUE(form->save());
    const auto records = w->data().clients_raw();
    ASSERT_EQ(records.size(), 2u);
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
    const std::string broken = R"({"aade_user_id": "office-user", "subscription_key": )";
    write_office(broken);
    auto w = window();
    EXPECT_EQ(w->status_kind(), "warn");
    EXPECT_TRUE(w->status_text().startsWith(QStringLiteral("Το office.json δεν διαβάστηκε (")))
        << w->status_text().toStdString();
    EXPECT_TRUE(w->status_text().endsWith(QStringLiteral("Το αρχείο δεν άλλαξε.")))
        << w->status_text().toStdString();
    EXPECT_EQ(listed(*w), QStringList{"Ίδιος|"});
    w->say("Έτοιμο.");
    w->refresh(false);  // the same fault is not said again at every refresh
    EXPECT_EQ(w->status_text(), QStringLiteral("Έτοιμο."));

    OfficeForm* form = open_office(*w);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->message().startsWith(QStringLiteral("Το office.json δεν διαβάστηκε")))
        << form->message().toStdString();
    form->close();
    EXPECT_EQ(office_text(), broken);
}

TEST_F(Office, AnOfficeFileWhoseReadFailsIsNeverReplacedByTheForm) {
    folder.write_clients({{"Ίδιος"}});
    const auto office = kivotos::test::make_failing_read_file(folder.base() / "office.json");
    auto w = window();
    OfficeForm* form = open_office(*w);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->message().endsWith(QStringLiteral("δεν αποθηκεύεται τίποτα.")))
        << form->message().toStdString();
    for (size_t i = 0; i < 3; ++i)
        form->field(i)->setText(QString::fromStdString(std::vector<std::string>{OFFICE_AFM, "u", "k"}[i]));
    EXPECT_FALSE(form->save());
    EXPECT_EQ(form->message(), QStringLiteral("Το office.json δεν διαβάστηκε — δεν αποθηκεύτηκε τίποτα."));
    EXPECT_TRUE(kivotos::test::is_failing_read_file(office));
}

}  // namespace
}  // namespace kivotos::app

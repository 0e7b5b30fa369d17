// Client management: the form's checks, save, rename with keys and folder, reset and
// removal. Message boxes are answered by the test.
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>

#include <gtest/gtest.h>

#include "app/app_window.hpp"
#include "app/client_actions.hpp"
#include "app/client_form.hpp"
#include "app_fixture.hpp"
#include "office/run_lock.hpp"
#include "support/failing_read.hpp"

namespace kivotos::app {
namespace {
namespace fs = std::filesystem;
using test::BoxAnswers;
using test::ClientRow;
using test::DataFolder;
using json = nlohmann::ordered_json;

// form_refusal takes the values as typed and returns the text to show, or nullopt when they may be
// saved. The rows go from complete to incomplete to bad folder names. A blank ΑΦΜ counts as
// missing, and dots, spaces and brackets are allowed in a name.
TEST(ClientForm, RefusalsAsATable) {
    struct Case {
        // Filled by position: folder name, ΑΦΜ, user id, subscription key, then two more fields.
        // The last two are empty in every row, accepted ones too, so an empty one is no ground for
        // refusal.
        ClientRecord values;
        std::optional<std::string> refusal;
    } cases[] = {
        {{"Α", "094014201", "u", "k", "", ""}, std::nullopt},
        {{"", "094014201", "u", "k", "", ""}, "Συμπλήρωσε όνομα, ΑΦΜ και τα δύο στοιχεία API."},
        {{"Α", " ", "u", "k", "", ""}, "Συμπλήρωσε όνομα, ΑΦΜ και τα δύο στοιχεία API."},
        {{"Α", "1", "", "k", "", ""}, "Συμπλήρωσε όνομα, ΑΦΜ και τα δύο στοιχεία API."},
        {{"Α", "1", "u", "", "", ""}, "Συμπλήρωσε όνομα, ΑΦΜ και τα δύο στοιχεία API."},
        {{"Α/Β", "1", "u", "k", "", ""}, "Το όνομα γίνεται φάκελος - χωρίς \\ / : * ? \" < > |"},
        {{"Α|", "1", "u", "k", "", ""}, "Το όνομα γίνεται φάκελος - χωρίς \\ / : * ? \" < > |"},
        {{"Α?", "1", "u", "k", "", ""}, "Το όνομα γίνεται φάκελος - χωρίς \\ / : * ? \" < > |"},
        {{"Α.Ε. (ΙΙ)", "1", "u", "k", "", ""}, std::nullopt},
    };
    // EXPECT_EQ goes on after a mismatch, so one run shows every failing row. Several rows share
    // the name Α, so the two compared texts are needed to tell them apart.
    for (const auto& c : cases) EXPECT_EQ(form_refusal(c.values), c.refusal) << c.values.client_folder_name;
}

// Each test gets its own data folder. The folder is a fixture member and the window a local of the
// test body, so the window is destroyed first and its files are there for as long as it lives.
class Clients : public ::testing::Test {
protected:
    std::unique_ptr<App> window() { return test::make_window(folder); }
    // Opens the form as the user would and then looks it up among the window's children, since
    // open_client_form's result is not used here. Invisible forms are passed over. With two
    // visible ones the last found wins, so the tests close a refused form before they open the
    // next. Returns null when none is visible; the window keeps ownership.
    ClientForm* open_form(App& w, const std::optional<std::string>& name) {
        w.open_client_form(name);
        ClientForm* form = nullptr;
        for (auto* f : w.findChildren<ClientForm*>())
            if (f->isVisible()) form = f;
        return form;
    }
    // Sets the fields from index 0 on. A shorter list leaves the later fields as they are, while
    // an empty string clears its field, as with the prefilled date in field 4.
    void fill(ClientForm* form, const std::vector<std::string>& values) {
        for (size_t i = 0; i < values.size(); ++i) form->field(i)->setText(QString::fromStdString(values[i]));
    }
    DataFolder folder;
};

// Three saves on one form: a name already taken, a doubtful ΑΦΜ answered with No, and the same one
// answered with Yes. The form stays usable after each refusal.
TEST_F(Clients, NewClientWithAfmQuestionAndDuplicateName) {
    folder.write_clients({{"Α"}});
    auto w = window();
    ClientForm* form = open_form(*w, std::nullopt);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Νέος πελάτης"));
    EXPECT_EQ(form->field(4)->text().size(), 10);  // first of this month, dd/mm/yyyy
    EXPECT_EQ(form->field(3)->echoMode(), QLineEdit::Password);

    // This ΑΦΜ passes the digit check: the weighted sum of its first eight digits is 1464, which
    // leaves 1 when divided by 11, and the last digit is 1. The refusal is therefore about the
    // name alone.
    fill(form, {"Α", "094014201", "u2", "k2", "", ""});
    EXPECT_FALSE(form->save());
    EXPECT_EQ(form->message(), QStringLiteral("Υπάρχει ήδη πελάτης «Α» — διάλεξε άλλο όνομα."));

    // A free name, but a wrong check digit: 1·256 + 2·128 + 3·64 + 4·32 + 5·16 + 6·8 + 7·4 + 8·2 =
    // 1004, which leaves 3 when divided by 11, while the last digit is 9.
    fill(form, {"Β", "123456789", "u2", "k2", "", ""});
    {
        BoxAnswers answers({QMessageBox::No});
        EXPECT_FALSE(form->save());
        ASSERT_EQ(answers.seen().size(), 1u);
        EXPECT_EQ(answers.seen()[0].title, QStringLiteral("Έλεγχος ΑΦΜ"));
        // Greek buttons; "no" answers Enter and Escape alike.
        EXPECT_EQ(answers.seen()[0].buttons, (QStringList{QStringLiteral("Ναι"), QStringLiteral("Όχι")}));
        EXPECT_EQ(answers.seen()[0].default_button, QMessageBox::No);
        EXPECT_EQ(answers.seen()[0].escape_button, QMessageBox::No);
        EXPECT_EQ(answers.seen()[0].text,
                  QStringLiteral(
                      "Το ΑΦΜ «123456789» δεν περνά τον έλεγχο ψηφίου της ΑΑΔΕ (9 ψηφία + ψηφίο ελέγχου)."
                      "\n\nΝα αποθηκευτεί έτσι;"));
        EXPECT_EQ(form->message(), QStringLiteral("Διόρθωσε το ΑΦΜ."));
    }
    {
        // The form still holds the same values, so saving again asks again. A failed digit check
        // is a question the user may overrule, unlike the refusals in the table above.
        BoxAnswers answers({QMessageBox::Yes});
        EXPECT_TRUE(form->save());
    }
    // One row at the start, two refused saves and one accepted: two rows. A refused save that had
    // written something would show here as an extra row.
    const auto records = w->data().clients_raw();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].client_folder_name, "Β");
    EXPECT_EQ(records[1].afm, "123456789");
    EXPECT_EQ(records[1].subscription_key, "k2");
    // The saved client becomes the selected one.
    EXPECT_EQ(w->current_client(), "Β");
    EXPECT_EQ(w->status_text(), QStringLiteral("Ο πελάτης «Β» αποθηκεύτηκε."));
}

// A registry that cannot be read, whether its bytes are not text or the read itself
// fails, is never written back: the form and the removal refuse and say so, the list
// says so too, and the file stays exactly as it was.
TEST(UnreadableFiles, TheRegistryIsNeverOverwritten) {
    // The byte 0xFF cannot occur in UTF-8, so the name in the second row makes the whole text
    // undecodable, although the header is plain ASCII.
    const std::string undecodable = "client_folder_name,afm\r\n\xff\xfe,1\r\n";
    struct Case {
        const char* what;
        bool read_fails;  // else the bytes above
        // Looked for as a part of the message, since the text around it differs between the two
        // cases.
        const char* cause;
    } cases[] = {
        {"not UTF-8", false, "not valid UTF-8"},
        {"the read fails", true, "Input/output error"},
    };
    // Each case breaks its registry for good, so each has a folder and a window of its own.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DataFolder folder;
        folder.write_clients({{"Α"}, {"Β"}});
        auto w = test::make_window(folder);
        // Opened while the registry can still be read, so that the form holds a real client. The
        // file is broken afterwards, and the save is the step that meets the failure.
        w->open_client_form(std::string("Α"));
        ClientForm* form = w->findChild<ClientForm*>();
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Επεξεργασία πελάτη"));
        const fs::path file = folder.base() / "clients.csv";
        fs::remove(file);
        if (c.read_fails)
            kivotos::test::make_failing_read_file(file);
        else
            kivotos::test::write_text_file(file, undecodable);
        // A file whose read fails has no content to compare, so there the check is that it is
        // still that kind of file. The undecodable one is compared byte for byte.
        auto unchanged = [&] {
            return c.read_fails ? kivotos::test::is_failing_read_file(file)
                                : kivotos::test::read_text_file(file) == undecodable;
        };
        // Checks the beginning, the cause and the end of a message and leaves what lies between
        // free. The end tells which action speaks: the save, the removal or the list.
        auto said = [&](const QString& text, const char* tail) {
            const std::string s = text.toStdString();
            return s.starts_with("Δεν διαβάστηκε το clients.csv (") && s.find(c.cause) != std::string::npos &&
                   s.ends_with(tail);
        };

        // Complete values with a valid ΑΦΜ, so the save is stopped neither by the form's own
        // checks nor by the ΑΦΜ question and gets as far as the registry.
        const QString values[] = {QStringLiteral("Α"), QStringLiteral("094014201"), QStringLiteral("u"),
                                  QStringLiteral("k")};
        for (int i = 0; i < 4; ++i) form->field(static_cast<size_t>(i))->setText(values[i]);
        EXPECT_FALSE(form->save());
        EXPECT_TRUE(said(form->message(), ") — δεν αποθηκεύτηκε τίποτα.")) << form->message().toStdString();
        EXPECT_TRUE(unchanged());

        w->set_current_client(std::string("Α"));
        // The answer at hand is Yes, so a declined question cannot be the reason that the file
        // stays unchanged.
        BoxAnswers answers({QMessageBox::Yes});
        delete_client(*w);
        EXPECT_EQ(w->status_kind(), "err");
        EXPECT_TRUE(said(w->status_text(), ") — δεν άλλαξε τίποτα.")) << w->status_text().toStdString();
        EXPECT_TRUE(unchanged());

        // The list is empty, but not silently so.
        w->refresh(false);
        EXPECT_TRUE(said(w->status_text(), ") — η λίστα πελατών δεν εμφανίζεται."))
            << w->status_text().toStdString();
        EXPECT_TRUE(unchanged());
    }
}

// A state that cannot be read: the reset and a rename, which would write it back,
// refuse before writing anything; an edit that keeps the name does not need it.
TEST(UnreadableFiles, TheStateIsNeverWrittenBack) {
    DataFolder folder;
    folder.write_clients({{"Α"}, {"Β"}});
    folder.add_pdfs("Α", "2026-08", 1);
    const fs::path state = kivotos::test::make_failing_read_file(folder.base() / "state.json");
    const fs::path registry = folder.base() / "clients.csv";
    // Kept from before the window opens, to prove below that the refused rename did not touch the
    // registry either.
    const std::string clients = kivotos::test::read_text_file(registry);
    auto w = test::make_window(folder);
    // The three refusals and notices below share this beginning and differ in what they say was
    // not done or is not shown.
    const std::string cause = "Δεν διαβάστηκε το state.json (" + state.string() + ": Input/output error)";
    EXPECT_EQ(w->status_text().toStdString(),
              cause + " — τα εκκρεμή και η μνήμη συγχρονισμού δεν εμφανίζονται.");

    w->select_client("Α");
    {
        BoxAnswers answers({QMessageBox::Yes});
        w->findChild<QPushButton*>("reset_sync")->click();
        // No question was shown: the state is read before the user is asked to confirm something
        // that could not be carried out.
        EXPECT_TRUE(answers.seen().empty());
    }
    EXPECT_EQ(w->status_text().toStdString(), cause + " — δεν άλλαξε τίποτα.");
    EXPECT_EQ(w->status_kind(), "err");

    w->open_client_form(std::string("Α"));
    ClientForm* form = w->findChild<ClientForm*>();
    ASSERT_NE(form, nullptr);
    // A new name is what makes this save need the state, because the client's keys there carry the
    // name.
    form->field(0)->setText(QStringLiteral("Νέο"));
    {
        BoxAnswers answers({QMessageBox::Yes});
        EXPECT_FALSE(form->save());
        EXPECT_TRUE(answers.seen().empty());
    }
    EXPECT_EQ(form->message().toStdString(), cause + " — δεν αποθηκεύτηκε τίποτα.");
    // The registry must not be written before the state has been read. Otherwise the list would
    // say «Νέο» while the memory and the folder still belonged to «Α».
    EXPECT_EQ(kivotos::test::read_text_file(registry), clients);
    EXPECT_TRUE(fs::exists(folder.base() / "Α" / "2026-08" / "1.pdf"));
    EXPECT_TRUE(kivotos::test::is_failing_read_file(state));
    // A refusal leaves no run lock behind, which would block later work on the folder.
    EXPECT_FALSE(fs::exists(office::lock_path(folder.base())));

    // With the old name back and just the user id changed there are no keys to move, so the save
    // goes through while the state is still unreadable.
    form->field(0)->setText(QStringLiteral("Α"));
    form->field(2)->setText(QStringLiteral("u2"));
    EXPECT_TRUE(form->save()) << form->message().toStdString();
    EXPECT_EQ(w->data().client_row("Α")->aade_user_id, "u2");
    EXPECT_TRUE(kivotos::test::is_failing_read_file(state));
}

// A rename touches three places: the registry row, the keys in state.json and, if the user agrees,
// the folder with the documents. The test checks all three, and that the other client's key stays
// put.
TEST_F(Clients, RenameMovesKeysAndAfterYesTheFolder) {
    folder.write_clients({{"Παλιό"}, {"Άλλος"}});
    // «Νέο» already has a pending map although no such client is in the list, as an earlier client
    // of that name could leave one.
    folder.write_state({{"Παλιό::RequestDocs", 400000000000010},
                        {"Άλλος::RequestDocs", 7},
                        {"Παλιό::pending", {{"400000000000011", {{"url", "u"}, {"date", "2026-08-01"}}}}},
                        {"Παλιό::xml_pending", {{"400000000000012", {{"url", "u"}, {"date", "2026-08-01"}}}}},
                        {"Νέο::pending", {{"x", "stale"}}}});
    folder.add_pdfs("Παλιό", "2026-08", 2);
    auto w = window();
    w->select_client("Παλιό");
    ClientForm* form = open_form(*w, std::string("Παλιό"));
    form->field(0)->setText(QStringLiteral("Νέο"));
    BoxAnswers answers({QMessageBox::Yes});
    ASSERT_TRUE(form->save());
    // The folder question is the only one: the registry and the keys follow the new name without
    // asking.
    ASSERT_EQ(answers.seen().size(), 1u);
    EXPECT_EQ(answers.seen()[0].title, QStringLiteral("Μετονομασία φακέλου"));
    EXPECT_EQ(answers.seen()[0].text,
              QStringLiteral(
                  "Να μετονομαστεί και ο φάκελος του πελάτη;\n\nΠαλιό  →  Νέο\n(2 PDF)\n\nΝΑΙ = τα "
                  "παραστατικά ακολουθούν το νέο όνομα (συνιστάται).\nΟΧΙ = μένουν στον παλιό φάκελο και θα "
                  "ξανακατέβουν από την αρχή."));
    const json state = folder.read_state();
    EXPECT_FALSE(state.contains("Παλιό::RequestDocs"));
    EXPECT_EQ(state["Νέο::RequestDocs"], 400000000000010);
    // Merged with the stale map, which has one entry of its own, the size would be 2.
    EXPECT_EQ(state["Νέο::pending"].size(), 1u);         // the old member replaced the stale one
    EXPECT_FALSE(state.contains("Παλιό::xml_pending"));  // the structured forms' retries follow too
    EXPECT_TRUE(state["Νέο::xml_pending"].contains("400000000000012"));
    EXPECT_EQ(state["Άλλος::RequestDocs"], 7);
    EXPECT_TRUE(fs::exists(folder.base() / "Νέο" / "2026-08" / "1.pdf"));
    EXPECT_FALSE(fs::exists(folder.base() / "Παλιό"));
    // The run lock must be gone once the keys and the folder have moved.
    EXPECT_FALSE(fs::exists(office::lock_path(folder.base())));
    EXPECT_EQ(w->data().clients_raw()[0].client_folder_name, "Νέο");
    EXPECT_TRUE(w->data().is_synced("Νέο"));
    // The three keys are RequestDocs, pending and xml_pending. Neither the other client's key nor
    // the replaced stale map is counted.
    const QString pane = w->message_pane_text();
    EXPECT_TRUE(pane.contains(
        QStringLiteral("Μετονομασία «Παλιό» → «Νέο»: μεταφέρθηκαν 3 κλειδιά μνήμης (mark + εκκρεμή).")));
    EXPECT_TRUE(pane.contains(QStringLiteral("Ο φάκελος μετονομάστηκε: ")));
}

TEST_F(Clients, RenameToAnExistingFolderMovesKeysOnlyAndRunLockBlocksIt) {
    folder.write_clients({{"Α"}});
    folder.write_state({{"Α::RequestDocs", 5}});
    folder.add_pdfs("Α", "2026-08", 1);
    // A folder «Β» without a client «Β»: the name is free in the registry, so the form accepts it,
    // but the folder cannot be moved there.
    folder.add_pdfs("Β", "2026-07", 1);
    auto w = window();
    ClientForm* form = open_form(*w, std::string("Α"));
    form->field(0)->setText(QStringLiteral("Β"));
    BoxAnswers answers({QMessageBox::Yes});
    ASSERT_TRUE(form->save());
    // No question, since there is no choice to offer: the target exists, so the old folder stays
    // where it is and just the keys move.
    EXPECT_TRUE(answers.seen().empty());
    EXPECT_EQ(folder.read_state()["Β::RequestDocs"], 5);
    EXPECT_TRUE(fs::exists(folder.base() / "Α" / "2026-08" / "1.pdf"));
    const QString full_paths = QString::fromStdString("Ο φάκελος «" + (folder.base() / "Β").string() +
                                                      "» υπάρχει ήδη — τα παλιά PDF έμειναν στο «" +
                                                      (folder.base() / "Α").string() + "».");
    EXPECT_TRUE(w->message_pane_text().contains(full_paths));
    // The status line names the folders (the save's own message replaces it at once, so the
    // step is taken alone here).
    migrate_client(*w, "Α", "Β", folder.base() / "Α");
    EXPECT_EQ(
        w->status_text(),
        QStringLiteral("Ο φάκελος «Β» υπάρχει ήδη — τα παλιά PDF έμειναν στο «Α». Μετέφερέ τα με το χέρι."));
    EXPECT_EQ(w->status_kind(), "warn");

    // With another live process's run lock in place nothing moves.
    QProcess holder;
    // The lock needs the id of a process that is really running. This one sleeps for 30 seconds,
    // longer than the steps below should take.
    holder.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(holder.waitForStarted());
    kivotos::test::write_text_file(office::lock_path(folder.base()),
                                   office::holder_line(holder.processId(), "2026-08-10T09:00:00",
                                                       office::this_computer(), "(κατέβασμα)"));
    ClientForm* again = open_form(*w, std::string("Β"));
    again->field(0)->setText(QStringLiteral("Γ"));
    // The save itself succeeds: the registry takes the new name while the memory stays under «Β».
    // The message in the pane tells the user how to bring the two together again.
    ASSERT_TRUE(again->save());
    EXPECT_EQ(folder.read_state()["Β::RequestDocs"], 5);
    EXPECT_TRUE(w->message_pane_text().contains(
        QStringLiteral("Τρέχει κατέβασμα — η μνήμη ΔΕΝ μεταφέρθηκε. Σταμάτησέ το και ξαναδώσε το όνομα.")));
    // The lock belongs to the other process, so the refused move must leave it in place.
    EXPECT_TRUE(fs::exists(office::lock_path(folder.base())));
    // Ends the sleep at once instead of after its 30 seconds, and waits for it so that the
    // QProcess is not destroyed while its process runs.
    holder.kill();
    holder.waitForFinished();
}

// Another computer saves the registry while a form or a question is open here: this
// window's change is made to the file as it is now, never over what the other saved.
TEST_F(Clients, ChangesOfAnotherComputerMeanwhileAreKeptOrRefusedNeverOverwritten) {
    // In this test write_clients plays the other computer. It replaces the whole file, so each
    // call lists all the rows that should be there afterwards.
    folder.write_clients({{"Α"}, {"Β"}});
    auto w = window();
    // A new client here, one added there meanwhile: both stay.
    ClientForm* add = open_form(*w, std::nullopt);
    fill(add, {"Γ", "094014201", "u3", "k3", "", ""});
    folder.write_clients({{"Α"}, {"Β"}, {"Δ"}});
    ASSERT_TRUE(add->save());
    auto names = [&] {
        std::vector<std::string> out;
        for (const auto& r : w->data().clients_raw()) out.push_back(r.client_folder_name);
        return out;
    };
    // Δ comes before Γ: the new row was added to the file as read at the save. Added to the list
    // this window started with, Α and Β, it would have dropped Δ.
    EXPECT_EQ(names(), (std::vector<std::string>{"Α", "Β", "Δ", "Γ"}));

    // A client changed there since the form opened here: refused, the other's change stays.
    ClientForm* edit = open_form(*w, std::string("Α"));
    // The same field is changed on both sides, to u-there in the file and to u-here in the form,
    // so the value found after the refusal shows whose change was kept.
    folder.write_clients({{"Α", "094014201", "u-there"}, {"Β"}, {"Δ"}, {"Γ", "094014201", "u3", "k3", ""}});
    fill(edit, {"Α", "094014201", "u-here", "k1", "01/01/2024", ""});
    EXPECT_FALSE(edit->save());
    EXPECT_EQ(edit->message(),
              QStringLiteral("Ο πελάτης «Α» άλλαξε από άλλον υπολογιστή όσο ήταν ανοιχτή η φόρμα — "
                             "δεν αποθηκεύτηκε τίποτα. Κλείσε τη φόρμα και άνοιξέ τη ξανά για να "
                             "δεις τα τωρινά στοιχεία."));
    EXPECT_EQ(w->data().client_row("Α")->aade_user_id, "u-there");
    edit->close();

    // Removed there while the form was open here: refused, not added back.
    ClientForm* gone = open_form(*w, std::string("Β"));
    folder.write_clients({{"Α", "094014201", "u-there"}, {"Δ"}, {"Γ", "094014201", "u3", "k3", ""}});
    // Nothing was typed into this form. Even so the save compares with the file, as writing the
    // record would bring the removed client back.
    EXPECT_FALSE(gone->save());
    EXPECT_EQ(gone->message(),
              QStringLiteral("Ο πελάτης «Β» αφαιρέθηκε από άλλον υπολογιστή όσο ήταν ανοιχτή η "
                             "φόρμα — δεν αποθηκεύτηκε τίποτα."));
    EXPECT_FALSE(w->data().client_row("Β").has_value());
    gone->close();

    // A removal whose client changed there while the question was open: refused too.
    w->set_current_client(std::string("Δ"));
    {
        BoxAnswers answers({QMessageBox::Yes});
        // A zero timer waits for an event loop to run. The next call is delete_client, whose
        // question runs one, so the file changes after the removal has begun and before it is
        // carried out.
        QTimer::singleShot(0, [&] {
            folder.write_clients({{"Α", "094014201", "u-there"},
                                  {"Δ", "094014201", "u-new"},
                                  {"Γ", "094014201", "u3", "k3", ""}});
        });
        delete_client(*w);
    }
    // The Yes was given for the client as it was before the change, so it does not remove the
    // changed one.
    EXPECT_EQ(w->data().client_row("Δ")->aade_user_id, "u-new");
    EXPECT_EQ(w->status_kind(), "err");
}

// The two names differ as JSON keys even where the file system takes them for one folder. The move
// of the keys must therefore not depend on what becomes of the folder.
TEST_F(Clients, CaseOnlyRenameMovesTheKeys) {
    folder.write_clients({{"alpha"}});
    // The pending map is empty on purpose: a key moves because it exists, not because it has
    // entries.
    folder.write_state({{"alpha::RequestDocs", 5}, {"alpha::pending", json::object()}});
    auto w = window();
    ClientForm* form = open_form(*w, std::string("alpha"));
    form->field(0)->setText(QStringLiteral("ALPHA"));
    BoxAnswers answers({QMessageBox::No});  // a folder question, if the platform tells the names apart
    ASSERT_TRUE(form->save());
    const json state = folder.read_state();
    EXPECT_EQ(state["ALPHA::RequestDocs"], 5);
    EXPECT_TRUE(state.contains("ALPHA::pending"));
    EXPECT_FALSE(state.contains("alpha::RequestDocs"));
}

TEST_F(Clients, ResetWithAndWithoutThePendingMaps) {
    // The same reset twice, each time on fresh data. The first question is answered Yes both
    // times, and drop decides the answer to the second, whether the pending lists go too.
    for (const bool drop : {false, true}) {
        DataFolder data;
        data.write_clients({{"Α"}});
        data.write_state({{"Α::RequestDocs", 5},
                          {"Α::RequestTransmittedDocs", 3},
                          {"Α::pending", {{"1", "u"}}},
                          {"Α::income_pending", {{"2", "u"}, {"3", "u"}}},
                          {"Α::xml_pending", {{"4", {{"url", "u"}, {"date", ""}}}}},
                          {"ΑΑ::RequestDocs", 9}});
        data.add_pdfs("Α", "2026-08", 1);
        auto w = test::make_window(data);
        w->select_client("Α");
        BoxAnswers answers({QMessageBox::Yes, drop ? QMessageBox::Yes : QMessageBox::No});
        w->findChild<QPushButton*>("reset_sync")->click();
        ASSERT_EQ(answers.seen().size(), 2u);
        EXPECT_EQ(answers.seen()[0].title, QStringLiteral("Μηδενισμός συγχρονισμού"));
        EXPECT_TRUE(
            answers.seen()[0].text.contains(QStringLiteral("από την ημερομηνία έναρξης (01/01/2024).")));
        EXPECT_EQ(answers.seen()[1].title, QStringLiteral("Λίστα εκκρεμών"));
        // One entry under pending and two under income_pending give the 1 and the 2 of the
        // question.
        EXPECT_TRUE(answers.seen()[1].text.contains(QStringLiteral("Έξοδα: 1   ·   Έσοδα: 2")));
        const json state = data.read_state();
        EXPECT_FALSE(state.contains("Α::RequestDocs"));
        EXPECT_FALSE(state.contains("Α::RequestTransmittedDocs"));
        EXPECT_EQ(state.contains("Α::pending"), !drop);
        EXPECT_EQ(state.contains("Α::income_pending"), !drop);
        // The structured forms still to fetch go with the pending lists, but are no
        // pending document of the question's count.
        EXPECT_EQ(state.contains("Α::xml_pending"), !drop);
        // «ΑΑ» begins with the name being reset. The keys must be matched on the whole name up to
        // the «::», or this client would lose its memory as well.
        EXPECT_EQ(state["ΑΑ::RequestDocs"], 9);
        EXPECT_TRUE(fs::exists(data.base() / "Α" / "2026-08" / "1.pdf"));
        EXPECT_EQ(w->status_text().toStdString(),
                  std::string("Έγινε. Ο «Α» θα ξαναδιαβαστεί από την αρχή στην επόμενη άντληση") +
                      (drop ? " — και τα εκκρεμή καθάρισαν." : "."));
        EXPECT_FALSE(fs::exists(office::lock_path(data.base())));
        // Nothing left to reset: said, and no question.
        if (drop) {
            // All five keys of «Α» are gone by now. In the other round the pending maps remain, so
            // this step is left to the round that dropped them.
            BoxAnswers none({QMessageBox::Yes});
            w->findChild<QPushButton*>("reset_sync")->click();
            EXPECT_TRUE(none.seen().empty());
            EXPECT_EQ(w->status_text(),
                      QStringLiteral("Ο «Α» δεν έχει μνήμη συγχρονισμού — ήδη ξεκινά από την αρχή."));
        }
    }
}

TEST_F(Clients, DeleteKeepsFolderAndKeysAndReAddingContinues) {
    // «Α» is in the list twice with different details. The removal goes by name, so three rows
    // become one.
    folder.write_clients({{"Α"}, {"Β"}, {"Α", "1", "u9", "k9"}});
    folder.write_state({{"Α::RequestDocs", 5}, {"Α::pending", {{"1", "u"}}}});
    folder.add_pdfs("Α", "2026-08", 1);
    auto w = window();
    w->select_client("Α");
    {
        BoxAnswers answers({QMessageBox::No});
        w->findChild<QPushButton*>("delete_client")->click();
        // Uses at, which throws if no question was shown instead of reading past the end.
        EXPECT_EQ(answers.seen().at(0).title, QStringLiteral("Διαγραφή πελάτη"));
    }
    EXPECT_EQ(w->data().clients_raw().size(), 3u);
    {
        BoxAnswers answers({QMessageBox::Yes});
        w->findChild<QPushButton*>("delete_client")->click();
    }
    const auto records = w->data().clients_raw();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].client_folder_name, "Β");
    // The removed client was the selected one, so nothing may stay selected.
    EXPECT_FALSE(w->current_client());
    EXPECT_EQ(w->status_text(), QStringLiteral("Ο πελάτης «Α» αφαιρέθηκε από τη λίστα."));
    EXPECT_TRUE(fs::exists(folder.base() / "Α" / "2026-08" / "1.pdf"));
    EXPECT_EQ(folder.read_state()["Α::RequestDocs"], 5);

    // Added again under the same name, the client finds its old keys, because they are looked up
    // by name. It counts as synced and still has its one pending document, although the form
    // supplied neither.
    ClientForm* form = open_form(*w, std::nullopt);
    fill(form, {"Α", "094014201", "u", "k", "", ""});
    ASSERT_TRUE(form->save());
    EXPECT_TRUE(w->data().is_synced("Α"));
    EXPECT_EQ(w->data().pending("Α").size(), 1u);
}

}  // namespace
}  // namespace kivotos::app

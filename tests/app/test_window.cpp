// The main window: client list, filter, totals, client view, window state, keyboard
// and accessible names.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "app/app_window.hpp"
#include "app/client_form.hpp"
#include "app/plain_symbols.hpp"
#include "app/startup_files.hpp"
#include "app/terms.hpp"
#include "app/window_text.hpp"
#include "app_fixture.hpp"
#include "support/failing_read.hpp"

namespace kivotos::app {
namespace {
using test::ClientRow;
using test::DataFolder;

QString accessible_name(QObject* object) {
    return QAccessible::queryAccessibleInterface(object)->text(QAccessible::Name);
}

QStringList listed(App& window) {
    QStringList names;
    auto* list = window.findChild<QTreeWidget*>("client_list");
    for (int i = 0; i < list->topLevelItemCount(); ++i) names << list->topLevelItem(i)->text(0);
    return names;
}

TEST(WindowText, GeometryAndLowerCase) {
    auto g = parse_geometry("1180x760+40+30");
    ASSERT_TRUE(g);
    EXPECT_EQ(format_geometry(*g), "1180x760+40+30");
    EXPECT_EQ(format_geometry(*parse_geometry("1000x700+-8+-8")), "1000x700+-8+-8");
    EXPECT_EQ(format_geometry(*parse_geometry("900x600")), "900x600");
    for (const char* bad : {"", "x", "1180", "1180x", "axb", "10x10+1", "10x10+1+2junk", "0x10"})
        EXPECT_FALSE(parse_geometry(bad)) << bad;
}

TEST(WindowText, FinalSigmaAndTotals) {
    EXPECT_EQ(full_lower("ΟΔΟΣ"), "οδος");
    EXPECT_EQ(full_lower("ΠΑΠΑΔΟΠΟΥΛΟΣ Α.Ε."), "παπαδοπουλος α.ε.");
    EXPECT_TRUE(name_matches_filter("Παπαδόπουλος", full_lower("ΠΑΠΑΔΌΠΟΥΛΟΣ")));
    EXPECT_FALSE(name_matches_filter("Νίκος", "γιώργος"));
    EXPECT_EQ(totals_line(3, 10, 2, 4), "3 πελάτες · 10 PDF · 2 σήμερα · 4 εκκρεμή");
}

TEST(MainWindow, LayoutTitlesAndEmptyClientView) {
    DataFolder folder;
    auto window = test::make_window(folder);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Kivotos v2.1.8 — Παραστατικά εξόδων myDATA"));
    EXPECT_EQ(window->size(), QSize(1180, 760));
    EXPECT_EQ(window->minimumSize(), QSize(900, 600));
    auto* notebook = window->findChild<QTabWidget*>("notebook");
    QStringList tabs;
    for (int i = 0; i < notebook->count(); ++i) tabs << notebook->tabText(i);
    EXPECT_EQ(tabs, (QStringList{"  Επισκόπηση  ", "  Εκκρεμή  ", "  Ανά μήνα  ", "  Αναζήτηση  ",
                                 "  Άντληση περιόδου  "}));
    EXPECT_EQ(notebook->currentIndex(), 0);
    EXPECT_EQ(window->status_text(), QStringLiteral("Έτοιμο."));
    EXPECT_EQ(window->findChild<QLabel*>("client_title")->text(),
              QStringLiteral("Διάλεξε πελάτη από τη λίστα"));
    for (const char* name :
         {"run_client", "run_pending", "period_run", "period_report", "stop", "period_stop"})
        EXPECT_FALSE(window->findChild<QPushButton*>(name)->isEnabled()) << name;
    EXPECT_TRUE(window->findChild<QPushButton*>("run_all")->isEnabled());
    EXPECT_EQ(window->findChild<QLabel*>("card_total")->text(), QStringLiteral("—"));
}

TEST(MainWindow, ListFilterTotalsAndClientView) {
    DataFolder folder;
    folder.write_clients({{"Παπαδόπουλος"}, {"ΟΔΟΣ ΕΝΑ"}, {"Κωστας"}, ClientRow{"Χωρίς κλειδί", "1", ""}});
    folder.write_state({{"Κωστας::RequestDocs", 400000000000123},
                        {"Κωστας::pending",
                         {{"400000000000200", {{"url", "https://a.localhost/1"}, {"date", "2026-08-05"}}},
                          {"400000000000201", "https://b.localhost/2"}}}});
    folder.add_pdfs("Κωστας", "2026-08", 2);
    folder.add_pdfs("Κωστας", "2026-07", 3, 10);
    auto window = test::make_window(folder);
    EXPECT_EQ(listed(*window), (QStringList{"Παπαδόπουλος", "ΟΔΟΣ ΕΝΑ", "Κωστας"}));
    // The count ends in the background; the list then shows it.
    ASSERT_TRUE(test::wait_until([&] {
        auto* list = window->findChild<QTreeWidget*>("client_list");
        return list->topLevelItemCount() == 3 && list->topLevelItem(2)->text(1) == "5";
    }));
    EXPECT_EQ(window->findChild<QTreeWidget*>("client_list")->topLevelItem(2)->text(2), "2");
    // The end of the count also recomputes the totals line, without waiting for the next
    // refresh; the client without credentials is counted.
    EXPECT_EQ(window->totals_text(), QStringLiteral("4 πελάτες · 5 PDF · 5 σήμερα · 2 εκκρεμή"));

    auto* filter = window->findChild<QLineEdit*>("client_filter");
    // Typed key by key; the list narrows at each one.
    const QString typed = QStringLiteral("ΟΔΟΣ");
    const std::vector<QStringList> after_each = {
        {"Παπαδόπουλος", "ΟΔΟΣ ΕΝΑ"}, {"ΟΔΟΣ ΕΝΑ"}, {"ΟΔΟΣ ΕΝΑ"}, {"ΟΔΟΣ ΕΝΑ"}};
    filter->setFocus();
    for (int i = 0; i < typed.size(); ++i) {
        QTest::sendKeyEvent(QTest::Click, filter, Qt::Key_unknown, typed.at(i), Qt::NoModifier);
        EXPECT_EQ(listed(*window), after_each[static_cast<size_t>(i)]) << i;
    }
    EXPECT_EQ(filter->text(), typed);
    filter->setText(QStringLiteral("ΠΑΠΑΔΌ"));
    EXPECT_EQ(listed(*window), (QStringList{"Παπαδόπουλος"}));
    filter->setText(QStringLiteral("κωσ"));
    EXPECT_EQ(listed(*window), (QStringList{"Κωστας"}));

    window->select_client("Κωστας");
    EXPECT_EQ(window->current_client(), "Κωστας");
    EXPECT_EQ(window->findChild<QLabel*>("client_title")->text(), QStringLiteral("Κωστας"));
    EXPECT_EQ(window->findChild<QLabel*>("card_total")->text(), "5");
    EXPECT_EQ(window->findChild<QLabel*>("card_pending")->text(), "2");
    EXPECT_EQ(window->findChild<QLabel*>("info_text")->text(),
              QStringLiteral("ΑΦΜ: 094014201   ·   Έναρξη άντλησης: 01/01/2024\n"
                             "Τελευταίο MARK που έχει διαβαστεί: 400000000000123"));
    EXPECT_TRUE(window->findChild<QPushButton*>("run_client")->isEnabled());
    // A filter that hides the current client keeps it shown on the right.
    filter->setText(QStringLiteral("ζζζ"));
    EXPECT_EQ(window->current_client(), "Κωστας");
    EXPECT_EQ(window->findChild<QLabel*>("client_title")->text(), QStringLiteral("Κωστας"));
    filter->clear();

    window->select_client("Παπαδόπουλος");
    EXPECT_TRUE(
        window->findChild<QLabel*>("info_text")
            ->text()
            .endsWith(QStringLiteral(
                "Δεν έχει γίνει ακόμη το πρώτο κατέβασμα για αυτόν τον πελάτη — πάτα «▶ Κατέβασμα».")));
}

// The totals line shows the counted PDFs as soon as the start-up count ends (it used to
// keep "0 PDF" until the next refresh, up to a minute later). Enough files that the count
// ends well after the start-up refresh has drawn its totals.
TEST(MainWindow, TotalsLineFollowsTheFirstCount) {
    DataFolder folder;
    folder.write_clients({{"Α"}});
    folder.add_pdfs("Α", "2026-08", 3000);
    auto window = test::make_window(folder);
    ASSERT_TRUE(test::wait_until(
        [&] { return window->findChild<QTreeWidget*>("client_list")->topLevelItem(0)->text(1) == "3000"; }));
    EXPECT_EQ(window->totals_text(), QStringLiteral("1 πελάτες · 3000 PDF · 3000 σήμερα · 0 εκκρεμή"));
}

TEST(MainWindow, WindowStateRestoredAndSavedOnClose) {
    DataFolder folder;
    folder.write_clients({{"Α"}, {"Β"}});
    save_ui_state(folder.base(), {{"geometry", "1000x700+40+30"}, {"last_client", "Β"}});
    {
        auto window = test::make_window(folder);
        EXPECT_EQ(window->size(), QSize(1000, 700));
        EXPECT_EQ(window->current_client(), "Β");
        window->select_client("Α");
        window->resize(950, 650);
        EXPECT_TRUE(window->close());
    }
    const auto saved = load_ui_state(folder.base()).value();
    EXPECT_EQ(saved["last_client"], "Α");
    EXPECT_EQ(saved["geometry"].get<std::string>().rfind("950x650+", 0), 0u);
    // A damaged file: default size, nothing selected.
    kivotos::test::write_text_file(folder.base() / ".kivotos_ui.json", "{");
    {
        auto window = test::make_window(folder);
        EXPECT_EQ(window->size(), QSize(1180, 760));
        EXPECT_FALSE(window->current_client());
    }
    // One that cannot be read: the same, and said; nothing is written in its place.
    std::filesystem::remove(folder.base() / ".kivotos_ui.json");
    const auto file = kivotos::test::make_failing_read_file(folder.base() / ".kivotos_ui.json");
    auto window = test::make_window(folder);
    EXPECT_EQ(window->size(), QSize(1180, 760));
    EXPECT_EQ(window->status_text().toStdString(),
              "Δεν διαβάστηκε η κατάσταση του παραθύρου (" + file.string() +
                  ": Input/output error) — ανοίγει με τις αρχικές του ρυθμίσεις και δεν αποθηκεύεται.");
    EXPECT_EQ(window->status_kind(), "warn");
    window->select_client("Β");
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(kivotos::test::is_failing_read_file(file));
}

TEST(MainWindow, StartsWithoutJobsWarnsAndRefuses) {
    DataFolder folder;
    folder.write_clients({{"Α"}});
    auto window = test::make_window(folder);
    window->findChild<QPushButton*>("run_all")->click();
    EXPECT_EQ(window->status_text(),
              QStringLiteral(
                  "Κανένας πελάτης δεν έχει κάνει πρώτο κατέβασμα — διάλεξε πελάτη και πάτα «▶ Κατέβασμα»."));
    EXPECT_EQ(window->status_kind(), "warn");
    window->select_client("Α");
    window->findChild<QPushButton*>("run_pending")->click();
    EXPECT_EQ(window->status_text(), QStringLiteral("Δεν υπάρχουν εκκρεμή για τον «Α»."));
    EXPECT_EQ(window->status_kind(), "info");
    window->findChild<QPushButton*>("stop")->setEnabled(true);
    window->findChild<QPushButton*>("stop")->click();
    EXPECT_EQ(window->status_text(), QStringLiteral("Δεν τρέχει κάτι για να διακοπεί."));
    EXPECT_FALSE(window->running());
}

TEST(MainWindow, ClientFolderButtonCreatesAndOpens) {
    DataFolder folder;
    folder.write_clients({{"Α"}});
    std::vector<std::string> opened;
    auto window = test::make_window(folder, &opened);
    window->findChild<QPushButton*>("client_folder_button")->click();
    EXPECT_TRUE(opened.empty());  // no client: nothing
    window->select_client("Α");
    window->findChild<QPushButton*>("client_folder_button")->click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(folder.base() / "Α"));
}

// Every control the keyboard can reach has a name a screen reader can say.
TEST(MainWindow, EveryFocusableControlHasAnAccessibleName) {
    DataFolder folder;
    folder.write_clients({{"Α"}});
    auto window = test::make_window(folder);
    window->show();
    int checked = 0;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!(w->focusPolicy() & Qt::TabFocus) || !w->isEnabledTo(window.get())) continue;
        if (w->focusProxy() != nullptr) continue;
        if (qobject_cast<QTabBar*>(w) || w->inherits("QScrollBar") || w->inherits("QSplitterHandle"))
            continue;
        if (w->parentWidget() && w->parentWidget()->inherits("QAbstractScrollArea") &&
            static_cast<QAbstractScrollArea*>(w->parentWidget())->viewport() == w)
            continue;
        EXPECT_FALSE(accessible_name(w).trimmed().isEmpty())
            << w->metaObject()->className() << " " << w->objectName().toStdString();
        ++checked;
    }
    EXPECT_GT(checked, 25);
}

// A screen reader reads what is shown: a label by its current text (also one whose text
// changes), a button by its visible text; a new status or form message is announced.
TEST(MainWindow, ScreenReadersReadTheShownTexts) {
    DataFolder folder;
    folder.write_clients({{"Α"}});
    auto window = test::make_window(folder);
    window->show();
    window->select_client("Α");
    // Qt announces a label's new text (a name-change event from setText) only while the
    // label has no fixed accessible name.
    auto* status = window->findChild<QLabel*>("status_line");
    EXPECT_TRUE(status->accessibleName().isEmpty());
    window->findChild<QPushButton*>("run_all")->click();
    EXPECT_EQ(accessible_name(status),
              QStringLiteral(
                  "Κανένας πελάτης δεν έχει κάνει πρώτο κατέβασμα — διάλεξε πελάτη και πάτα «▶ Κατέβασμα»."));
    window->open_client_form(std::nullopt);
    auto* form = window->findChild<ClientForm*>("client_form");
    ASSERT_NE(form, nullptr);
    auto* message = form->findChild<QLabel*>("form_message");
    EXPECT_TRUE(message->accessibleName().isEmpty());
    form->findChild<QPushButton*>("form_save")->click();
    EXPECT_EQ(accessible_name(message), QStringLiteral("Συμπλήρωσε όνομα, ΑΦΜ και τα δύο στοιχεία API."));

    // Every label and button of the window, the client form and the terms viewer.
    QWidget* viewer = show_terms(window.get());
    int labels = 0;
    for (QWidget* root : {static_cast<QWidget*>(window.get()), static_cast<QWidget*>(form), viewer}) {
        for (auto* label : root->findChildren<QLabel*>()) {
            // An image keeps its own name; an empty label is read by its group's title.
            if (!label->pixmap().isNull() || label->text().isEmpty()) continue;
            EXPECT_EQ(accessible_name(label), label->text()) << label->objectName().toStdString();
            ++labels;
        }
        for (auto* button : root->findChildren<QAbstractButton*>()) {
            if (button->text().isEmpty()) continue;  // Qt names its own arrow buttons
            EXPECT_EQ(accessible_name(button), QString(button->text()).remove('&'))
                << button->objectName().toStdString();
        }
    }
    EXPECT_GT(labels, 20);
    EXPECT_EQ(window->findChild<QPushButton*>("period_stop")->accessibleDescription(),
              QStringLiteral("Διακοπή άντλησης περιόδου"));
    viewer->close();
}

// A symbol that no installed font has (📂 on a Linux desktop without an emoji font) would
// be an empty box: every button's text can be drawn, with the emoji or a plain symbol.
TEST(MainWindow, EveryButtonTextCanBeDrawn) {
    const QFont font;
    EXPECT_TRUE(font_draws(font, QStringLiteral("Φάκελος ▶")));
    EXPECT_FALSE(font_draws(font, QString(QChar(0x0378))));  // unassigned: no font has it
    DataFolder folder;
    auto window = test::make_window(folder);
    int buttons = 0;
    for (auto* button : window->findChildren<QAbstractButton*>()) {
        EXPECT_TRUE(font_draws(button->font(), button->text())) << button->text().toStdString();
        ++buttons;
    }
    EXPECT_GT(buttons, 20);
    const QString folder_button = window->findChild<QPushButton*>("client_folder_button")->text();
    EXPECT_TRUE(folder_button == QStringLiteral("📂 Φάκελος") || folder_button == QStringLiteral("▢ Φάκελος"));
}

}  // namespace
}  // namespace kivotos::app

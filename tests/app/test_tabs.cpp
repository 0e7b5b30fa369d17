// The pending, months, period and search tabs: what they show, the command lines they
// start, their checks and messages, and the export read back cell by cell.
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "app/app_window.hpp"
#include "app/months_tab.hpp"
#include "app/pending_tab.hpp"
#include "app/period_tab.hpp"
#include "app/search_logic.hpp"
#include "app/search_tab.hpp"
#include "app_fixture.hpp"
#include "invoice_index/index.hpp"
#include "invoice_index/structured_index.hpp"
#include "support/failing_read.hpp"
#include "support/xlsx_reader.hpp"

namespace kivotos::app {
namespace {
namespace fs = std::filesystem;
using test::DataFolder;

// Drives the tabs through a real App window over a folder of fixture files. Button clicks start a
// worker that only echoes its arguments; worker_args waits for it to end and reads them from the
// message pane, so a case can compare the whole command line. Links, files and folders go to an
// opener that records the target, and the status text shows what the user was told. Rules that
// need no window, such as period_options and export_file_name, are called directly. The opener
// keeps a bare pointer to the caller's vector, which therefore has to outlive the window.
std::unique_ptr<App> echo_window(const DataFolder& folder, std::vector<std::string>* opened = nullptr) {
    auto paths = folder.paths();
    paths.executable = test::echo_worker(folder);
    auto window = std::make_unique<App>(paths, WindowTimings{20, 3600000});
    window->set_opener([opened](const std::string& target) {
        // The vector may be null for cases that do not look at what was opened. Returning true
        // reports success, so the status text follows the path of a link that opened.
        if (opened) opened->push_back(target);
        return true;
    });
    return window;
}

// Waits for the worker to end, as its line is complete in the pane only then, and returns the
// first "args: " line without that six-character prefix. A second job in the same window would
// still give the first job's line, so each case calls this once per window. Without such a line
// the result is empty.
std::string worker_args(App& window) {
    EXPECT_TRUE(test::wait_until([&] { return !window.running(); }));
    const auto lines = window.message_pane_text().split('\n');
    for (const auto& line : lines)
        if (line.startsWith("args: ")) return line.mid(6).toStdString();
    return {};
}

// A real double-click: press, release, then the double-click press and release.
void double_click(QTreeWidget* list, int row) {
    // The position is in viewport coordinates, so the events go to the viewport and not to the
    // list. The row needs a layout first: callers show the window, and its tab has to be the
    // current one.
    const QPoint at = list->visualItemRect(list->topLevelItem(row)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// Builds the object form of a pending entry; an empty url means that the issuer gave no link.
nlohmann::ordered_json pending_entry(const std::string& url, const std::string& date) {
    return {{"url", url}, {"date", date}};
}

class PendingTabs : public ::testing::Test {
protected:
    void SetUp() override {
        folder.write_clients({{"Α"}});
        // The entries are stored out of date order and cover the forms the list must handle: a
        // link with a date, a date without a link, and a bare link string, which carries no date
        // at all.
        folder.write_state({{"Α::RequestDocs", 5},
                            {"Α::pending",
                             {{"400000000000011", pending_entry("https://view.megasoft.gr/11", "2026-08-05")},
                              {"400000000000012", pending_entry("", "2026-08-20")},
                              {"400000000000013", pending_entry("https://x.localhost/13", "2026-07-01")},
                              {"400000000000014", "https://bare.localhost/14"}}}});
        // Three PDFs in July and one in June make the total of 4 that the months case waits for;
        // August gets none.
        folder.add_pdfs("Α", "2026-07", 3);
        folder.add_pdfs("Α", "2026-06", 1, 20);
    }
    // Brings the pending tab to the front before returning the list, so that its rows have
    // positions that can be clicked.
    QTreeWidget* pending_list(App& w) {
        w.findChild<QTabWidget*>("notebook")->setCurrentIndex(1);
        return w.findChild<QTreeWidget*>("pending_list");
    }
    // Without a modifier the click replaces the selection; with Control it adds the row to it.
    void click_row(App& w, int row, Qt::KeyboardModifiers modifiers) {
        auto* list = pending_list(w);
        const QRect rect = list->visualItemRect(list->topLevelItem(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, rect.center());
    }
    DataFolder folder;
    std::vector<std::string> opened;
};

TEST_F(PendingTabs, ListInDateOrderWithProviderAndSelectedRetryCommandLine) {
    auto window = echo_window(folder, &opened);
    window->show();
    window->select_client("Α");
    auto* list = pending_list(*window);
    ASSERT_EQ(list->topLevelItemCount(), 4);
    QStringList rows;
    for (int i = 0; i < 4; ++i)
        rows << list->topLevelItem(i)->text(0) + " " + list->topLevelItem(i)->text(1) + " " +
                    list->topLevelItem(i)->text(2);
    // Dated rows come in rising order and the undated one last, under "?". A known host is shown
    // by its provider's name, another by the host itself, and a missing link as a dash.
    EXPECT_EQ(rows,
              (QStringList{"2026-07-01 400000000000013 x.localhost", "2026-08-05 400000000000011 Megasoft",
                           "2026-08-20 400000000000012 —", "? 400000000000014 bare.localhost"}));

    // With nothing selected the button only explains itself; no worker may start, since it would
    // have no marks to fetch.
    window->findChild<QPushButton*>("run_pending_selected")->click();
    EXPECT_EQ(
        window->status_text(),
        QStringLiteral(
            "Διάλεξε πρώτα παραστατικά από τη λίστα (Ctrl+κλικ για πολλά, Shift+κλικ για συνεχόμενα)."));
    EXPECT_FALSE(window->running());

    // Rows 0, 2 and 3 include the one without a link and the one without a date: neither lack
    // keeps an entry from being retried.
    click_row(*window, 0, Qt::NoModifier);
    click_row(*window, 2, Qt::ControlModifier);
    click_row(*window, 3, Qt::ControlModifier);
    window->findChild<QPushButton*>("run_pending_selected")->click();
    EXPECT_EQ(window->status_text(), QStringLiteral("Λήψη 3 επιλεγμένων εκκρεμών για «Α»..."));
    const std::string base = folder.base().string();
    // The marks travel as one comma-joined argument, and --pending-only keeps the run to entries
    // already waiting.
    EXPECT_EQ(worker_args(*window), "--download --clients " + base + "/clients.csv --base-dir " + base +
                                        " --json-events --client=Α --pending-only --marks "
                                        "400000000000013,400000000000012,400000000000014");
}

TEST_F(PendingTabs, OpenLinkAndMonthFolder) {
    auto window = echo_window(folder, &opened);
    window->show();
    window->select_client("Α");
    auto* list = pending_list(*window);
    // A row without link: nothing at all.
    click_row(*window, 2, Qt::NoModifier);
    window->findChild<QPushButton*>("open_pending_link")->click();
    EXPECT_TRUE(opened.empty());
    // Double-click opens the link.
    double_click(list, 1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "https://view.megasoft.gr/11");
    EXPECT_EQ(window->status_text(), QStringLiteral("Το link άνοιξε στον browser."));
    // The month folder of 2026-08-05 is created and opened; "?" has none.
    window->findChild<QPushButton*>("open_pending_month")->click();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1], (folder.base() / "Α" / "2026-08").string());
    EXPECT_TRUE(fs::is_directory(folder.base() / "Α" / "2026-08"));
    click_row(*window, 3, Qt::NoModifier);
    // The undated row names no month, so the count of opened targets stays at 2.
    window->findChild<QPushButton*>("open_pending_month")->click();
    EXPECT_EQ(opened.size(), 2u);
}

TEST_F(PendingTabs, MonthsNewestFirstWithUndatedOnTop) {
    auto window = echo_window(folder, &opened);
    window->show();
    window->select_client("Α");
    // The PDF counts arrive while events are processed, so the case waits for 3 + 1 = 4 and then
    // shows the client again to fill the list from them.
    ASSERT_TRUE(test::wait_until([&] { return window->data().stats("Α").total == 4; }));
    window->show_client(std::string("Α"));
    // The months tab has to be in front before its rows can be double-clicked.
    window->findChild<QTabWidget*>("notebook")->setCurrentIndex(2);
    auto* months = window->findChild<QTreeWidget*>("month_list");
    QStringList rows;
    for (int i = 0; i < months->topLevelItemCount(); ++i)
        rows << months->topLevelItem(i)->text(0) + " " + months->topLevelItem(i)->text(1) + " " +
                    months->topLevelItem(i)->text(2);
    // The columns are month, PDFs on disk and pending entries. August has 0 PDFs and the entries
    // of the 5th and the 20th, July has 3 PDFs and one entry, and June has its single PDF only.
    EXPECT_EQ(rows, (QStringList{"? 0 1", "2026-08 0 2", "2026-07 3 1", "2026-06 1 0"}));
    // A month with pending entries only has no folder: a double-click opens nothing.
    double_click(months, 1);
    EXPECT_TRUE(opened.empty());
    double_click(months, 2);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], (folder.base() / "Α" / "2026-07").string());
}

// A date other than "?" too short to name a month is filed by the worker under the
// current month; the months tab and "📂 Φάκελος μήνα" follow the same rule.
TEST_F(PendingTabs, MalformedDateBelongsToTheCurrentMonth) {
    // "2026-8" has six characters where a month needs the seven of "2026-08". The new state
    // replaces the fixture's four entries and is written before the window reads it.
    folder.write_state(
        {{"Α::pending", {{"400000000000021", pending_entry("https://x.localhost/21", "2026-8")}}}});
    auto window = echo_window(folder, &opened);
    window->show();
    window->select_client("Α");
    const QString this_month = QDate::currentDate().toString(QStringLiteral("yyyy-MM"));
    auto* months = window->findChild<QTreeWidget*>("month_list");
    QStringList pending_months;
    // Months with PDFs only, here June and July, are left out, so the list holds just the month
    // the malformed date was counted under.
    for (int i = 0; i < months->topLevelItemCount(); ++i)
        if (months->topLevelItem(i)->text(2) != "0") pending_months << months->topLevelItem(i)->text(0);
    EXPECT_EQ(pending_months, QStringList{this_month});
    click_row(*window, 0, Qt::NoModifier);
    window->findChild<QPushButton*>("open_pending_month")->click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], (folder.base() / "Α" / this_month.toStdString()).string());
}

TEST(PeriodTab, OptionsChecksAndDefaultDates) {
    // Dates are checked but passed on as typed, only trimmed: " 2026-08-01 " becomes "2026-08-01",
    // and "1.9.2026" stays as it is. 31/06/2026 has the right shape but is no real day, so it gets
    // the format message. A request with an error carries no options, so nothing can be started
    // from it.
    struct Case {
        const char* from;
        const char* to;
        bool skip, report;
        std::vector<std::string> options;
        const char* error;
    } cases[] = {
        {"01/08/2026",
         "31/08/2026",
         true,
         false,
         {"--client=Α", "--from", "01/08/2026", "--to", "31/08/2026", "--skip-existing"},
         ""},
        {" 2026-08-01 ",
         "1.9.2026",
         false,
         false,
         {"--client=Α", "--from", "2026-08-01", "--to", "1.9.2026"},
         ""},
        {"01/08/2026",
         "02/08/2026",
         true,
         true,
         {"--client=Α", "--from", "01/08/2026", "--to", "02/08/2026", "--skip-existing", "--report-only"},
         ""},
        {"01/08/2026",
         "02/08/2026",
         false,
         true,
         {"--client=Α", "--from", "01/08/2026", "--to", "02/08/2026", "--report-only"},
         ""},
        {"31/06/2026",
         "01/07/2026",
         true,
         false,
         {},
         "Οι ημερομηνίες θέλουν μορφή ΗΗ/ΜΜ/ΕΕΕΕ (π.χ. 01/08/2026)."},
        {"", "01/07/2026", true, false, {}, "Οι ημερομηνίες θέλουν μορφή ΗΗ/ΜΜ/ΕΕΕΕ (π.χ. 01/08/2026)."},
        {"02/08/2026", "01/08/2026", true, false, {}, "Η ημερομηνία «Από» είναι μετά την «Έως»."},
    };
    for (const auto& c : cases) {
        const auto request = period_options("Α", c.from, c.to, c.skip, c.report);
        EXPECT_EQ(request.options, c.options) << c.from;
        EXPECT_EQ(request.error, c.error) << c.from;
    }
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so 7 is August.
    tm.tm_year = 2026 - 1900;
    tm.tm_mon = 7;
    tm.tm_mday = 15;
    // Noon keeps an hour's shift between winter and summer time from changing the day.
    tm.tm_hour = 12;
    const auto fields = default_period_fields(std::chrono::system_clock::from_time_t(std::mktime(&tm)));
    // The default period runs from the first of the current month to today.
    EXPECT_EQ(fields.first, "01/08/2026");
    EXPECT_EQ(fields.second, "15/08/2026");
}

TEST(PeriodTab, RunStartsThePeriodWorkerAndEnablesItsStopButton) {
    DataFolder folder;
    folder.write_clients({{"Α"}});
    auto window = echo_window(folder);
    auto* run = window->findChild<QPushButton*>("period_run");
    EXPECT_FALSE(run->isEnabled());  // no client
    window->select_client("Α");
    EXPECT_TRUE(run->isEnabled());
    window->findChild<QLineEdit*>("period_from")->setText("1.8.2026");
    window->findChild<QLineEdit*>("period_to")->setText("2026-08-31");
    window->findChild<QPushButton*>("period_report")->click();
    // Read straight after the click, while the job still counts as running; worker_args below
    // waits for its end, after which the button has to be off again.
    EXPECT_TRUE(window->findChild<QPushButton*>("period_stop")->isEnabled());
    EXPECT_EQ(window->status_text(), QStringLiteral("Άντληση περιόδου 1.8.2026 – 2026-08-31 για «Α»…"));
    const std::string args = worker_args(*window);
    EXPECT_NE(args.find("--period-download --clients "), std::string::npos) << args;
    // --skip-existing is there although the case sets no checkbox, so it is on by default; the
    // period_report button adds --report-only.
    EXPECT_NE(args.find("--client=Α --from 1.8.2026 --to 2026-08-31 --skip-existing --report-only"),
              std::string::npos)
        << args;
    EXPECT_FALSE(window->findChild<QPushButton*>("period_stop")->isEnabled());
    EXPECT_EQ(window->status_text(), QStringLiteral("Η άντληση περιόδου ολοκληρώθηκε."));
}

// The search tab over a fixture index.
class SearchTabs : public ::testing::Test {
protected:
    // Index, PDF and client list are written before the window opens, so its first look at the
    // client already finds them. A failed ASSERT in SetUp keeps the test body from running, so tab
    // is not used while null.
    void SetUp() override {
        folder.write_clients({{"Α"}, {"Β"}});
        // Only the fields that the cases tell apart are parameters; kind, type, net and VAT are
        // the same in each row.
        auto row = [](std::string mark, std::string date, std::string afm, std::string name,
                      std::string series, std::string aa, std::string gross, std::string url) {
            index::IndexRow r;
            r.mark = std::move(mark);
            r.kind = std::string(index::KIND_EXPENSE);
            r.date = std::move(date);
            r.afm = std::move(afm);
            r.name = std::move(name);
            r.type = "1.1";
            r.series = std::move(series);
            r.aa = std::move(aa);
            r.net = "100.00";
            r.vat = "24.00";
            r.gross = std::move(gross);
            r.url = std::move(url);
            return r;
        };
        // Each row has its own gaps. The first has an HTML entity in its name, the second has no
        // name, series or link and a gross with one decimal, and the third has a link but no PDF.
        rows = {row("400000000000001", "2026-07-10", "800000001", "ΑΛΦΑ &amp; ΣΙΑ", "A", "17", "124.00",
                    "https://x.localhost/1"),
                row("400000000000002", "2026-08-01", "800000002", "", "", "18", "1234.5", ""),
                row("400000000000003", "2026-08-20", "800000001", "ΒΗΤΑ ΟΔΟΣ", "B", "19", "10",
                    "https://x.localhost/3")};
        ASSERT_TRUE(index::merge(folder.base() / "Α", rows).ok());
        // One PDF on disk.
        const auto pdf = index::pdf_path(folder.base() / "Α", rows[0]);
        kivotos::test::write_text_file(pdf, "%PDF");
        window = echo_window(folder, &opened);
        window->select_client("Α");
        tab = window->findChild<SearchTab*>("search_tab");
    }
    // Reads the display text of each column, that is, what the user sees and not the stored value.
    QStringList row_texts(int row) {
        QStringList texts;
        for (int c = 0; c < SEARCH_COLUMNS; ++c) texts << tab->model()->index(row, c).data().toString();
        return texts;
    }
    // Selects the whole row through one cell and drops the earlier selection first, so the open
    // actions see a single document.
    void select_row(int row) {
        tab->results()->selectionModel()->clearSelection();
        tab->results()->selectionModel()->select(tab->model()->index(row, COLUMN_DATE),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    DataFolder folder;
    std::vector<index::IndexRow> rows;
    // Declared before window, and so destroyed after it: the window's opener holds a pointer to
    // this vector.
    std::vector<std::string> opened;
    std::unique_ptr<App> window;
    // Owned by window and valid only as long as it is.
    SearchTab* tab = nullptr;
};

TEST_F(SearchTabs, WholeIndexFiltersAndMessages) {
    // With no criteria entered the search returns the whole index.
    QTest::keyClick(tab->text_field(), Qt::Key_Return);  // Enter searches
    EXPECT_EQ(tab->model()->rowCount(), 3);
    EXPECT_EQ(tab->count_text(), QStringLiteral("3 από 3 στο ευρετήριο"));
    EXPECT_EQ(window->status_text(), QStringLiteral("Βρέθηκαν 3 παραστατικά."));
    // "&amp;" is decoded for display, series and number join as "A/17", and the amount gets a
    // decimal comma.
    EXPECT_EQ(row_texts(0), (QStringList{"2026-07-10", "800000001", "ΑΛΦΑ & ΣΙΑ", "1.1", "A/17", "124,00",
                                         "✔", "400000000000001"}));
    // Without a series the number stands alone, without a stray slash; 1234.5 is filled up to two
    // decimals and gets no thousands separator.
    EXPECT_EQ(row_texts(1),
              (QStringList{"2026-08-01", "800000002", "—", "1.1", "18", "1234,50", "—", "400000000000002"}));

    // The date keeps the second and third rows and the tax number the first and third, so only the
    // third meets both.
    tab->from_field()->setText("1/8/2026");
    tab->afm_field()->setText("800000001");
    tab->run_search();
    EXPECT_EQ(tab->model()->rowCount(), 1);
    EXPECT_EQ(tab->count_text(), QStringLiteral("1 από 3 στο ευρετήριο"));

    // A bad date empties the list and is reported as an error, but the count text is not touched.
    tab->from_field()->setText("31/06/2026");
    tab->run_search();
    EXPECT_EQ(tab->model()->rowCount(), 0);
    EXPECT_EQ(window->status_text(),
              QStringLiteral("Οι ημερομηνίες θέλουν μορφή ΗΗ/ΜΜ/ΕΕΕΕ (π.χ. 01/08/2026)."));
    EXPECT_EQ(window->status_kind(), "err");
    EXPECT_EQ(tab->count_text(), QStringLiteral("1 από 3 στο ευρετήριο"));  // kept

    // Here a reversed range is no error, unlike in period_options: it simply matches nothing and
    // gives a warning. The tax number is cleared so that the dates alone explain the empty result.
    tab->from_field()->setText("01/09/2026");
    tab->to_field()->setText("01/08/2026");
    tab->afm_field()->clear();
    tab->run_search();
    EXPECT_EQ(window->status_text(), QStringLiteral("Κανένα παραστατικό με αυτά τα κριτήρια."));
    EXPECT_EQ(window->status_kind(), "warn");

    tab->clear_search();
    EXPECT_TRUE(tab->from_field()->text().isEmpty());
    EXPECT_TRUE(tab->count_text().isEmpty());

    // This client is listed but has no index file, which has to read differently from a search
    // that found nothing.
    window->select_client("Β");
    tab->run_search();
    EXPECT_EQ(
        window->status_text(),
        QStringLiteral(
            "Ο «Β» δεν έχει ακόμη ευρετήριο — πάτα «🧱 Χτίσιμο "
            "ευρετηρίου» ή κάνε ένα κατέβασμα."));
}

// An index whose read fails is said with its cause, with good dates and bad alike,
// never "no index yet" or "nothing found"; the earlier results go.
TEST_F(SearchTabs, AnIndexThatCannotBeReadIsSaidAndLeftAlone) {
    // Fills the list first, so that the empty list after the failure shows the old results were
    // removed.
    tab->run_search();
    ASSERT_EQ(tab->model()->rowCount(), 3);
    const auto file = index::index_path(folder.base() / "Α");
    std::filesystem::remove(file);
    kivotos::test::make_failing_read_file(file);
    // The bad date comes second to the unreadable index: both rounds give the same message, with
    // the system's cause in it.
    for (const char* from : {"", "31/06/2026"}) {
        SCOPED_TRACE(from);
        tab->from_field()->setText(from);
        tab->run_search();
        EXPECT_EQ(tab->model()->rowCount(), 0);
        EXPECT_TRUE(tab->count_text().isEmpty());
        EXPECT_EQ(
            window->status_text(),
            QStringLiteral("Δεν διαβάστηκε το ΕΥΡΕΤΗΡΙΟ.csv του «Α» (Input/output error) — η αναζήτηση δεν "
                           "έγινε."));
        EXPECT_EQ(window->status_kind(), "err");
    }
    // The file is still the unreadable one, so searching neither replaced nor rebuilt it.
    EXPECT_TRUE(kivotos::test::is_failing_read_file(file));
}

TEST_F(SearchTabs, OpenActionsAndAnotherClientEmptiesTheList) {
    tab->open_search_hit();
    EXPECT_EQ(window->status_text(), QStringLiteral("Διάλεξε πρώτα ένα παραστατικό από τη λίστα."));
    tab->run_search();
    select_row(0);
    tab->open_search_hit();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], index::pdf_path(folder.base() / "Α", rows[0]).string());
    // The third row has a link, so the message for its missing PDF suggests trying that; the
    // second row has none and gets the shorter text.
    select_row(2);
    tab->open_search_hit();
    EXPECT_EQ(window->status_text(),
              QStringLiteral("Το PDF δεν υπάρχει τοπικά (400000000000003.pdf). Δοκίμασε «🔗 Άνοιγμα link»."));
    select_row(1);
    tab->open_search_hit();
    EXPECT_EQ(window->status_text(), QStringLiteral("Το PDF δεν υπάρχει τοπικά (400000000000002.pdf)."));
    tab->open_search_link();
    EXPECT_EQ(window->status_text(), QStringLiteral("Αυτό το παραστατικό δεν έχει link από τον εκδότη."));
    select_row(2);
    tab->open_search_link();
    EXPECT_EQ(opened.back(), "https://x.localhost/3");
    EXPECT_EQ(window->status_text(), QStringLiteral("Το link άνοιξε στον browser."));
    tab->open_search_folder();
    // The fixture wrote no PDF for this row, yet its month folder has to exist by the time it is
    // handed to the opener.
    const fs::path month = index::pdf_path(folder.base() / "Α", rows[2]).parent_path();
    EXPECT_TRUE(fs::is_directory(month));
    EXPECT_EQ(opened.back(), month.string());

    // Results belong to the client they were searched for, so a change of client drops them and
    // leaves nothing to export.
    window->select_client("Β");
    EXPECT_EQ(tab->model()->rowCount(), 0);
    tab->export_search();
    EXPECT_EQ(window->status_text(), QStringLiteral("Δεν υπάρχουν αποτελέσματα για εξαγωγή."));
}

TEST_F(SearchTabs, ExportReadBackCellByCell) {
    tab->run_search();
    tab->export_search();
    EXPECT_EQ(window->status_kind(), "ok") << window->status_text().toStdString();
    fs::path file;
    // The name contains the time of the export, so the file is found by its extension; it is the
    // only workbook in this client's folder.
    for (const auto& entry : fs::directory_iterator(folder.base() / "Α"))
        if (entry.path().extension() == ".xlsx") file = entry.path();
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(file.filename().string().rfind("ΑΝΑΖΗΤΗΣΗ_Α_", 0), 0u);
    EXPECT_EQ(window->status_text(),
              QString::fromStdString("Η εξαγωγή αποθηκεύτηκε: " + file.filename().string()));
    EXPECT_EQ(opened.back(), file.string());
    std::string error;
    auto book = kivotos::test::read_xlsx(file.string(), &error);
    ASSERT_TRUE(book) << error;
    const auto* sheet = book->sheet("Αναζήτηση");
    ASSERT_NE(sheet, nullptr);
    const std::vector<std::string> titles = {
        "Ημ/νία", "ΑΦΜ εκδότη", "Επωνυμία",    "Τύπος", "Περιγραφή τύπου",
        "Σειρά",  "Α/Α",        "Καθαρή αξία", "ΦΠΑ",   "Συνολική αξία",
        "PDF",    "MARK",       "Link"};
    const double widths[] = {11, 12, 34, 7, 30, 9, 9, 13, 11, 13, 6, 17, 40};
    for (int c = 0; c < 13; ++c) {
        // Turns the column number into a cell name: 0 gives "A1" and 12 gives "M1", so one letter
        // is enough for the 13 columns. width_chars below counts from 1.
        const std::string ref = std::string(1, char('A' + c)) + "1";
        EXPECT_EQ(sheet->text(ref), titles[size_t(c)]) << ref;
        EXPECT_TRUE(sheet->cell(ref)->font.bold) << ref;
        EXPECT_NEAR(sheet->width_chars(c + 1), widths[c], 0.01) << c;
    }
    EXPECT_EQ(sheet->frozen_top_left, "A2");
    // The filter covers the header and the three results, rows 1 to 4, over all 13 columns.
    EXPECT_EQ(sheet->autofilter, "A1:M4");
    EXPECT_EQ(sheet->text("A2"), "2026-07-10");
    EXPECT_EQ(sheet->text("C2"), "ΑΛΦΑ & ΣΙΑ");
    EXPECT_FALSE(sheet->text("E2").empty());  // the type's label
    // Amounts are stored as numbers so that a spreadsheet can add them up: the cell holds 1234.5,
    // where the screen shows "1234,50".
    EXPECT_TRUE(sheet->cell("J3")->is_number());
    EXPECT_EQ(std::stod(sheet->cell("J3")->value), 1234.5);
    EXPECT_EQ(sheet->cell("J3")->num_format, "General");
    EXPECT_EQ(sheet->text("K2"), "ΝΑΙ");
    EXPECT_EQ(sheet->text("K3"), "ΟΧΙ");
    EXPECT_EQ(sheet->text("L4"), "400000000000003");
    EXPECT_EQ(sheet->text("M4"), "https://x.localhost/3");
    // Links are written as plain text and not as clickable cells.
    EXPECT_TRUE(sheet->hyperlinks.empty());
    EXPECT_EQ(sheet->cell("C3"), nullptr);  // empty name stays empty
}

TEST(SearchLogic, ExportNameAndIndexBuildOptions) {
    std::tm tm{};
    tm.tm_year = 2026 - 1900;
    tm.tm_mon = 7;
    tm.tm_mday = 5;
    tm.tm_hour = 14;
    tm.tm_min = 32;
    const auto at = std::chrono::system_clock::from_time_t(std::mktime(&tm));
    // Spaces, dots and Greek letters stay, while "/" and ":" become "_". So "../x:y" turns into
    // ".._x_y", which has no separator left and cannot lead out of the folder.
    EXPECT_EQ(export_file_name("Πελάτης Α.Ε.", at), "ΑΝΑΖΗΤΗΣΗ_Πελάτης Α.Ε._2026-08-05_1432.xlsx");
    EXPECT_EQ(export_file_name("../x:y", at), "ΑΝΑΖΗΤΗΣΗ_.._x_y_2026-08-05_1432.xlsx");

    // The dates are trimmed as for the period worker, and --index-only takes the place of the
    // download choices.
    EXPECT_EQ(index_build_options("Α", "01/06/2026", " 30/06/2026").options,
              (std::vector<std::string>{"--client=Α", "--from", "01/06/2026", "--to", "30/06/2026",
                                        "--index-only"}));
    // Building needs both ends of the period, whereas a search accepts empty date fields.
    EXPECT_EQ(index_build_options("Α", "", "30/06/2026").error,
              "Για το χτίσιμο συμπλήρωσε «Από» και «Έως» (ΗΗ/ΜΜ/ΕΕΕΕ) — π.χ. 01/06/2026 έως σήμερα.");
    EXPECT_EQ(index_build_options("Α", "02/07/2026", "01/07/2026").error,
              "Η ημερομηνία «Από» είναι μετά την «Έως».");
}

// What the structured e-invoices add: a line's description finds its document, and a
// PDF made from one is told apart on screen and in the export.
TEST_F(SearchTabs, ALinesDescriptionFindsItsDocumentAndAMadePdfIsMarked) {
    const auto client = folder.base() / "Α";
    // Gives the third row a PDF too, so the first and third differ only in what the structured
    // index says of the file's origin.
    kivotos::test::write_text_file(index::pdf_path(client, rows[2]), "%PDF");
    // Entries are keyed by mark and hold the format, where the PDF came from, and the line
    // descriptions that the search also looks through.
    ASSERT_TRUE(
        index::merge_structured_index(
            client,
            {{"400000000000003", {"EN16931", std::string(index::PDF_MADE_FROM_XML), "Καφές φίλτρου 1kg"}},
             {"400000000000001", {"EN16931", std::string(index::PDF_FROM_PROVIDER), "Χαρτί Α4"}}})
            .ok());
    // Capitals without an accent still find "Καφές": case, accents and the two lower-case forms of
    // sigma make no difference. The word is in no issuer's name, so the hit can only come from the
    // line description.
    tab->text_field()->setText("ΚΑΦΕΣ");
    tab->run_search();
    ASSERT_EQ(tab->model()->rowCount(), 1);
    EXPECT_EQ(row_texts(0).back(), "400000000000003");
    const QModelIndex pdf = tab->model()->index(0, COLUMN_PDF);
    EXPECT_EQ(pdf.data().toString(), QStringLiteral("✔*"));
    EXPECT_TRUE(pdf.data(Qt::ToolTipRole).toString().startsWith(QStringLiteral("PDF φτιαγμένο από")));
    // The star alone says little to a screen reader, so the accessible text spells out its
    // meaning.
    EXPECT_EQ(pdf.data(Qt::AccessibleTextRole).toString(), QStringLiteral("✔ φτιαγμένο από το XML"));

    tab->text_field()->clear();
    tab->run_search();
    ASSERT_EQ(tab->model()->rowCount(), 3);
    EXPECT_EQ(tab->model()->index(0, COLUMN_PDF).data().toString(), QStringLiteral("✔"));  // the provider's
    // A PDF from the provider has no tooltip, so the hint appears only where there is something to
    // explain.
    EXPECT_FALSE(tab->model()->index(0, COLUMN_PDF).data(Qt::ToolTipRole).isValid());
    tab->export_search();
    fs::path file;
    for (const auto& entry : fs::directory_iterator(client))
        if (entry.path().extension() == ".xlsx") file = entry.path();
    std::string error;
    auto book = kivotos::test::read_xlsx(file.string(), &error);
    ASSERT_TRUE(book) << error;
    const auto* sheet = book->sheet("Αναζήτηση");
    ASSERT_NE(sheet, nullptr);
    // Sheet row 2 is the first result, so K2 to K4 show a provider's PDF, a missing one and one
    // made from the XML.
    EXPECT_EQ(sheet->text("K2"), "ΝΑΙ");
    EXPECT_EQ(sheet->text("K3"), "ΟΧΙ");
    EXPECT_EQ(sheet->text("K4"), "ΝΑΙ (από XML)");
}

TEST_F(SearchTabs, BuildIndexStartsTheIndexOnlyPeriodJob) {
    tab->from_field()->setText("01/06/2026");
    tab->to_field()->setText("30/06/2026");
    window->findChild<QPushButton*>("search_build")->click();
    EXPECT_EQ(window->status_text(),
              QStringLiteral("Χτίσιμο ευρετηρίου 01/06/2026 – 30/06/2026 για «Α» (χωρίς λήψη PDF)…"));
    // Building the index counts as a period job. This is read before worker_args, which returns
    // only when the job has ended.
    EXPECT_EQ(window->work_in_progress(), "άντληση περιόδου");
    const std::string args = worker_args(*window);
    EXPECT_NE(args.find("--period-download "), std::string::npos);
    // Both fields reach the worker as typed, and --index-only follows them.
    EXPECT_NE(args.find("--client=Α --from 01/06/2026 --to 30/06/2026 --index-only"), std::string::npos)
        << args;
}

}  // namespace
}  // namespace kivotos::app

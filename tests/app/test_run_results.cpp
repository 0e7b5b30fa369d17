// What the window says of each client's last run: the list's marks and texts, the
// overview's sentences, the status line's summary at the end of a job (also through
// the real worker against kivotos-sim), a period job's bar, and why an entry is pending.
#include <QLabel>
#include <QProgressBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "app/app_window.hpp"
#include "app/job_summary.hpp"
#include "app/last_run_text.hpp"
#include "app/qt_strings.hpp"
#include "app_fixture.hpp"
#include "common/dates.hpp"
#include "platform/platform.hpp"
#include "support/sim.hpp"

namespace kivotos::app {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using test::DataFolder;

const Date TODAY{2027, 1, 4};

LastRun record(const char* result, const char* at = "2027-01-04T08:31:12") {
    LastRun r;
    r.at = at;
    r.result = *office::result_from_name(result);
    return r;
}

TEST(LastRunText, RowMarksSayTheResultInWords) {
    struct Case {
        LastRun run;
        Tone tone;
        const char* text;
    };
    LastRun read = record("read");
    read.new_pdfs = 3;
    LastRun more = record("read");
    more.more_pages = true;
    LastRun refused = record("refused");
    refused.http_status = 401;
    LastRun office_refused = refused;
    office_refused.via_office = true;
    LastRun offline = record("unreachable");
    offline.cause = "network";
    LastRun failing = record("unreachable");
    failing.cause = "http";
    failing.http_status = 503;
    LastRun busy = record("unreachable");
    busy.cause = "rate_limited";
    const std::vector<Case> cases = {
        {read, Tone::ok, "Τελευταία λήψη 04/01 08:31: διαβάστηκε (3 νέα PDF)"},
        {record("read"), Tone::ok, "Τελευταία λήψη 04/01 08:31: διαβάστηκε (κανένα νέο PDF)"},
        {more, Tone::warn, "Τελευταία λήψη 04/01 08:31: διαβάστηκε μόνο ένα μέρος, μένουν κι άλλα"},
        {refused, Tone::err, "Τελευταία λήψη 04/01 08:31: οι κωδικοί απορρίφθηκαν"},
        {office_refused, Tone::err,
         "Τελευταία λήψη 04/01 08:31: το γραφείο δεν έχει εξουσιοδότηση για τον πελάτη"},
        {offline, Tone::warn, "Τελευταία λήψη 04/01 08:31: το myDATA δεν απάντησε"},
        {failing, Tone::warn, "Τελευταία λήψη 04/01 08:31: το myDATA απάντησε με σφάλμα 503"},
        {busy, Tone::warn, "Τελευταία λήψη 04/01 08:31: το myDATA ζήτησε αναμονή (429)"},
        {record("folder"), Tone::err, "Τελευταία λήψη 04/01 08:31: ο φάκελος του πελάτη δεν γράφεται"},
        {record("read", "2026-12-30T23:05:00"), Tone::ok,
         "Τελευταία λήψη 30/12/2026 23:05: διαβάστηκε (κανένα νέο PDF)"},
    };
    for (const auto& c : cases) {
        const auto mark = row_mark(c.run, TODAY);
        ASSERT_TRUE(mark) << c.text;
        EXPECT_EQ(mark->tone, c.tone) << c.text;
        EXPECT_EQ(mark->text, c.text);
    }
    EXPECT_FALSE(row_mark(std::nullopt, TODAY));
}

TEST(LastRunText, TheOverviewSaysWhatToDo) {
    LastRun refused = record("refused");
    refused.http_status = 401;
    refused.pending = 2;
    auto lines = overview_lines(refused, std::nullopt, TODAY);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].tone, Tone::err);
    EXPECT_EQ(
        lines[0].text,
        "Τελευταία λήψη 04/01 08:31: ΔΕΝ διαβάστηκε — το myDATA απέρριψε τους κωδικούς του πελάτη (401). "
        "Έλεγξε το aade_user_id και το subscription_key στα «Στοιχεία» του πελάτη (με «Έλεγχος σύνδεσης»).");

    refused.via_office = true;
    refused.http_status = 403;
    EXPECT_EQ(
        overview_lines(refused, std::nullopt, TODAY)[0].text,
        "Τελευταία λήψη 04/01 08:31: ΔΕΝ διαβάστηκε — το myDATA αρνήθηκε την πρόσβαση του γραφείου στον "
        "πελάτη (403). Ο πελάτης πρέπει να εξουσιοδοτήσει το γραφείο (λογιστή) στο TAXISnet· μετά "
        "διαβάζεται κανονικά.");

    LastRun offline = record("unreachable");
    offline.cause = "network";
    EXPECT_EQ(overview_lines(offline, std::nullopt, TODAY)[0].text,
              "Τελευταία λήψη 04/01 08:31: ΔΕΝ διαβάστηκε — το myDATA δεν απάντησε. Ξαναζητείται στο επόμενο "
              "κατέβασμα· δεν χάνεται κανένα παραστατικό.");

    LastRun read = record("read");
    read.new_pdfs = 1;
    read.pending = 2;
    EXPECT_EQ(overview_lines(read, std::nullopt, TODAY)[0].text,
              "Τελευταία λήψη 04/01 08:31: διαβάστηκε πλήρως — 1 νέο PDF, 2 εκκρεμή.");
    EXPECT_TRUE(overview_lines(record("folder"), std::nullopt, TODAY)[0].text.find("ο φάκελος του πελάτη δεν "
                                                                                   "γράφεται") !=
                std::string::npos);

    // A later pending retry adds its own sentence; the download's verdict stays first.
    LastRun retry = record("read", "2027-01-04T09:10:00");
    retry.new_pdfs = 2;
    retry.failed = 1;
    retry.pending = 1;
    lines = overview_lines(offline, retry, TODAY);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].tone, Tone::warn);
    EXPECT_EQ(lines[1].tone, Tone::warn);
    EXPECT_EQ(lines[1].text,
              "Τελευταία λήψη εκκρεμών 04/01 09:10: κατέβηκαν 2 PDF, 1 απέτυχαν ξανά — μένουν 1 "
              "εκκρεμή.");
    // An older retry says nothing more.
    EXPECT_EQ(overview_lines(offline, record("read", "2027-01-03T09:10:00"), TODAY).size(), 1u);
    EXPECT_TRUE(overview_lines(std::nullopt, std::nullopt, TODAY).empty());
}

json result_event(const std::string& client, const std::string& result, json extra = json::object()) {
    json e = {
        {"event", "client_result"}, {"client", client}, {"at", "2027-01-04T08:31:00"}, {"result", result}};
    e.update(extra);
    return e;
}

json workbook_event(const std::string& client, const std::string& file) {
    return {{"client", client},
            {"file", file},
            {"cause", "No space left on device"},
            {"event", "workbook_failed"}};
}

// The summary for each mix of what can happen in a job.
TEST(JobSummaryText, OkOnlyWhenEveryClientWasReadAndNothingFailed) {
    struct Case {
        const char* what;
        std::vector<json> events;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"nothing happened", {}, "Ολοκληρώθηκε."},
        {"all read",
         {result_event("Α", "read", {{"new_pdfs", 3}, {"pending", 0}}), result_event("Β", "read")},
         "Ολοκληρώθηκε."},
        {"read, old pending left", {result_event("Α", "read", {{"pending", 4}})}, "Ολοκληρώθηκε."},
        {"one refused",
         {result_event("Α", "read", {{"pending", 3}}),
          result_event("Δοκιμή Νέα ΙΚΕ", "refused", {{"http_status", 401}})},
         "Ολοκληρώθηκε με προβλήματα: 1 πελάτης δεν διαβάστηκε («Δοκιμή Νέα ΙΚΕ»: οι κωδικοί απορρίφθηκαν) · "
         "3 "
         "εκκρεμή."},
        {"myDATA out of reach for all",
         {result_event("Α", "unreachable", {{"cause", "network"}}),
          result_event("Β", "unreachable", {{"cause", "network"}}),
          result_event("Γ", "refused", {{"via_office", 1}}), result_event("Δ", "folder"),
          result_event("Ε", "unreachable", {{"cause", "network"}})},
         "Ολοκληρώθηκε με προβλήματα: 5 πελάτες δεν διαβάστηκαν («Α»: το myDATA δεν απάντησε, «Β»: το myDATA "
         "δεν "
         "απάντησε, «Γ»: το γραφείο δεν έχει εξουσιοδότηση για τον πελάτη και 2 ακόμη)."},
        {"a pending retry where every entry failed",
         {result_event("Α", "read", {{"failed", 4}, {"pending", 4}})},
         "Ολοκληρώθηκε με προβλήματα: 4 PDF δεν κατέβηκαν · 4 εκκρεμή."},
        {"more pages",
         {result_event("Α", "read", {{"more_pages", 1}}), json{{"event", "more_pages"}, {"client", "Β"}}},
         "Ολοκληρώθηκε με προβλήματα: μένουν κι άλλα παραστατικά σε «Α», «Β»."},
        {"one PDF",
         {result_event("Α", "read", {{"failed", 1}, {"pending", 1}})},
         "Ολοκληρώθηκε με προβλήματα: 1 PDF δεν κατέβηκε · 1 εκκρεμή."},
        {"a pending workbook not written, told twice",
         {result_event("Α", "read", {{"pending", 1}}),
          workbook_event("Α", "/γ/Α/2026-11/ΕΚΚΡΕΜΗ_ΠΑΡΑΣΤΑΤΙΚΑ.xlsx"),
          workbook_event("Α", "/γ/Α/2026-11/ΕΚΚΡΕΜΗ_ΠΑΡΑΣΤΑΤΙΚΑ.xlsx")},
         "Ολοκληρώθηκε με προβλήματα: 1 αρχείο Excel δεν γράφτηκε (2026-11/ΕΚΚΡΕΜΗ_ΠΑΡΑΣΤΑΤΙΚΑ.xlsx) · 1 "
         "εκκρεμή."},
        {"two workbooks not written, beside a failed PDF",
         {result_event("Α", "read", {{"failed", 1}, {"pending", 2}}),
          workbook_event("Α", "/γ/Α/2026-10/ΕΚΚΡΕΜΗ_ΠΑΡΑΣΤΑΤΙΚΑ.xlsx"),
          workbook_event("Α", "/γ/Α/2026-11/ΕΚΚΡΕΜΗ_ΠΑΡΑΣΤΑΤΙΚΑ.xlsx")},
         "Ολοκληρώθηκε με προβλήματα: 1 PDF δεν κατέβηκε · 2 αρχεία Excel δεν γράφτηκαν "
         "(2026-10/ΕΚΚΡΕΜΗ_ΠΑΡΑΣΤΑΤΙΚΑ.xlsx, 2026-11/ΕΚΚΡΕΜΗ_ΠΑΡΑΣΤΑΤΙΚΑ.xlsx) · 2 εκκρεμή."},
    };
    for (const auto& c : cases) {
        JobSummary summary;
        for (const auto& e : c.events) summary.note_event(e);
        EXPECT_EQ(summary.text(), c.text) << c.what;
        EXPECT_EQ(summary.ok(), std::string(c.text) == "Ολοκληρώθηκε.") << c.what;
    }
    // A period job: its months' failures, in its own words.
    JobSummary period;
    period.note_event(
        {{"event", "client_done"}, {"kind", "period"}, {"client", "Α"}, {"scanned", 9}, {"failed", 2}});
    EXPECT_EQ(period.text("Η άντληση περιόδου ολοκληρώθηκε."),
              "Η άντληση περιόδου ολοκληρώθηκε με προβλήματα: 2 PDF δεν κατέβηκαν.");
    // Whatever the job, a workbook it could not write makes it end with problems.
    JobSummary report;
    report.note_event(workbook_event("Α", "/γ/Α/ΕΛΕΓΧΟΣ_ΠΕΡΙΟΔΟΥ_Α_2026-08-01_εως_2026-08-31.xlsx"));
    EXPECT_EQ(report.text("Η άντληση περιόδου ολοκληρώθηκε."),
              "Η άντληση περιόδου ολοκληρώθηκε με προβλήματα: 1 αρχείο Excel δεν γράφτηκε "
              "(Α/ΕΛΕΓΧΟΣ_ΠΕΡΙΟΔΟΥ_Α_2026-08-01_εως_2026-08-31.xlsx).");
    // A download's client_done is counted once, through its client_result.
    JobSummary daily;
    daily.note_event(
        {{"event", "client_done"}, {"kind", "download"}, {"client", "Α"}, {"scanned", 9}, {"failed", 2}});
    EXPECT_TRUE(daily.ok());
}

// A period of three months: the bar is never full before the last month is done.
TEST(PeriodBar, CountsMonthsAndIsFullOnlyAtTheEnd) {
    DataFolder folder;
    auto window = test::make_window(folder);
    auto* bar = window->progress_bar();
    auto fraction = [bar] { return static_cast<double>(bar->value()) / bar->maximum(); };
    std::vector<double> seen;
    for (int month = 1; month <= 3; ++month) {
        window->on_event({{"event", "period_chunk"},
                          {"index", month},
                          {"total", 3},
                          {"label", "2026-0" + std::to_string(month)}});
        window->on_event({{"event", "client_start"}, {"client", "Α"}, {"total", 4}, {"kind", "period"}});
        for (int done = 1; done <= 4; ++done) {
            window->on_event({{"event", "progress"}, {"client", "Α"}, {"done", done}, {"total", 4}});
            seen.push_back(fraction());
        }
        if (month == 2) EXPECT_EQ(window->counts_text(), QStringLiteral("μήνας 2/3 · 3/4"));
        window->on_event({{"event", "client_done"}, {"client", "Α"}, {"kind", "period"}, {"scanned", 4}});
        seen.push_back(fraction());
    }
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i], seen[i - 1]) << i;
    for (std::size_t i = 0; i + 1 < seen.size(); ++i) EXPECT_LT(seen[i], 1.0) << i;
    EXPECT_DOUBLE_EQ(seen.back(), 1.0);
    EXPECT_NEAR(seen[4], 1.0 / 3, 1e-9);  // month 1 done
    EXPECT_EQ(window->counts_text(), QStringLiteral("μήνας 3/3 · 4/4"));
}

TEST(ClientList, MarksAndTextsOfTheLastRunAndTheOverview) {
    DataFolder folder;
    folder.write_clients({{"Α"}, {"Β"}, {"Γ"}});
    const std::string now = local_iso_seconds();
    json state = {{"Α::RequestDocs", 5},
                  {"Α::last_run", {{"at", now}, {"result", "read"}, {"new_pdfs", 2}}},
                  {"Β::last_run", {{"at", now}, {"result", "refused"}, {"http_status", 401}}}};
    folder.write_state(state);  // Γ: a file of an older version, without a record
    auto window = test::make_window(folder);
    auto* list = window->findChild<QTreeWidget*>("client_list");
    ASSERT_EQ(list->topLevelItemCount(), 3);
    const std::string when = short_time(now, local_date());
    auto* a = list->topLevelItem(0);
    EXPECT_EQ(a->data(0, Qt::UserRole).toString(), QStringLiteral("ok"));
    EXPECT_EQ(a->toolTip(0).toStdString(), "Τελευταία λήψη " + when + ": διαβάστηκε (2 νέα PDF)");
    auto* b = list->topLevelItem(1);
    EXPECT_EQ(b->data(0, Qt::UserRole).toString(), QStringLiteral("err"));
    EXPECT_EQ(b->data(0, Qt::AccessibleTextRole).toString().toStdString(),
              "Β — Τελευταία λήψη " + when + ": οι κωδικοί απορρίφθηκαν");
    EXPECT_FALSE(b->icon(0).isNull());
    // Its mark is drawn red; the one without a record has none (an empty placeholder).
    const QImage red = b->icon(0).pixmap(16, 16).toImage();
    EXPECT_EQ(red.pixelColor(8, 2), QColor("#c62828"));
    auto* c = list->topLevelItem(2);
    EXPECT_TRUE(c->toolTip(0).isEmpty());
    EXPECT_FALSE(c->data(0, Qt::AccessibleTextRole).isValid());
    EXPECT_EQ(c->icon(0).pixmap(16, 16).toImage().pixelColor(8, 8).alpha(), 0);

    window->select_client("Β");
    auto* line = window->findChild<QLabel*>("last_run_text");
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(line->isHidden());
    EXPECT_TRUE(line->text().startsWith(qs("Τελευταία λήψη " + when + ": ΔΕΝ διαβάστηκε")));
    EXPECT_TRUE(line->styleSheet().contains(QStringLiteral("#c62828")));
    window->select_client("Γ");
    EXPECT_TRUE(line->isHidden());
}

// kivotos-sim with one document of 094000001, three days old, at `url`, for the account
// u1/k1, and these provider routes; the environment points the workers at it.
std::unique_ptr<kivotos::test::Sim> sim_with_one_document(const std::string& url, const json& routes) {
    const json doc = {{"mark", "400000000000001"},
                      {"issue_date", format_iso_date(add_days(local_date(), -3))},
                      {"counterpart_afm", "094000001"},
                      {"url", url}};
    auto sim = kivotos::test::Sim::start(
        {{"routes", routes},
         {"mydata",
          {{"accounts",
            json::array(
                {{{"user_id", "u1"}, {"subscription_key", "k1"}, {"documents", json::array({doc})}}})}}}});
    if (sim) sim->apply_env();
    return sim;
}

// The real worker against kivotos-sim: one client read, one refused; the status line and
// the end of the message pane say which, and the list marks it.
TEST(JobEnd, ARunWithOneRefusedClientSaysSo) {
    if (std::getenv("KIVOTOS_BIN") == nullptr) GTEST_SKIP() << "KIVOTOS_BIN not set";
    auto sim = sim_with_one_document(
        "http://files.localhost:{port}/inv/1",
        json::array(
            {{{"host", "files.localhost"}, {"path_prefix", "/inv/"}, {"pdf_text", "ΑΦΜ 094000001"}}}));
    ASSERT_TRUE(sim);
    DataFolder folder;
    folder.write_clients({{"Α", "094000001", "u1", "k1"}, {"Δοκιμή Νέα ΙΚΕ", "094000001", "u1", "λάθος"}});
    folder.write_state({{"Α::RequestDocs", 5}, {"Δοκιμή Νέα ΙΚΕ::RequestDocs", 5}});
    auto window = test::make_window(folder);
    window->run_all();
    ASSERT_TRUE(test::wait_until([&] { return !window->running(); }, 90000))
        << window->message_pane_text().toStdString();
    EXPECT_EQ(
        window->status_text(),
        QStringLiteral("Ολοκληρώθηκε με προβλήματα: 1 πελάτης δεν διαβάστηκε («Δοκιμή Νέα ΙΚΕ»: οι κωδικοί "
                       "απορρίφθηκαν)."))
        << window->message_pane_text().toStdString();
    EXPECT_EQ(window->status_kind(), "warn");
    EXPECT_TRUE(window->message_pane_text().trimmed().endsWith(window->status_text()));
    auto* list = window->findChild<QTreeWidget*>("client_list");
    EXPECT_EQ(list->topLevelItem(0)->data(0, Qt::UserRole).toString(), QStringLiteral("ok"));
    EXPECT_EQ(list->topLevelItem(1)->data(0, Qt::UserRole).toString(), QStringLiteral("err"));
}

// The real worker, started by the window, cannot write a pending workbook (a folder
// stands in its place): the job ends with problems that name the workbook, after the
// worker's warning in the message pane.
TEST(JobEnd, AWorkbookThatCouldNotBeWrittenIsCounted) {
    if (std::getenv("KIVOTOS_BIN") == nullptr) GTEST_SKIP() << "KIVOTOS_BIN not set";
    const std::string date = format_iso_date(add_days(local_date(), -3));
    auto sim = sim_with_one_document("http://gone.localhost:{port}/x/1", json::array());
    ASSERT_TRUE(sim);
    DataFolder folder;
    folder.write_clients({{"Α", "094000001", "u1", "k1"}});
    folder.write_state({{"Α::RequestDocs", 5}});
    const std::string workbook = date.substr(0, 7) + "/ΕΚΚΡΕΜΗ_ΠΑΡΑΣΤΑΤΙΚΑ.xlsx";
    std::filesystem::create_directories(folder.base() / platform::to_path("Α/" + workbook + "/μέσα"));
    auto window = test::make_window(folder);
    window->run_all();
    ASSERT_TRUE(test::wait_until([&] { return !window->running(); }, 90000))
        << window->message_pane_text().toStdString();
    EXPECT_EQ(window->status_text(),
              qs("Ολοκληρώθηκε με προβλήματα: 1 PDF δεν κατέβηκε · 1 αρχείο Excel δεν γράφτηκε (" + workbook +
                 ") · 1 εκκρεμή."))
        << window->message_pane_text().toStdString();
    EXPECT_EQ(window->status_kind(), "warn");
    EXPECT_TRUE(window->message_pane_text().contains(
        qs("Προειδοποίηση: δεν γράφτηκε το " +
           platform::from_path(folder.base() / platform::to_path("Α/" + workbook)))));
    EXPECT_TRUE(window->message_pane_text().trimmed().endsWith(window->status_text()));
}

TEST(PendingTab, EachEntrySaysWhyItIsPending) {
    DataFolder folder;
    folder.write_clients({{"Α"}});
    folder.write_state(
        {{"Α::pending",
          {{"1", {{"url", "https://a.localhost/1"}, {"date", "2026-11-01"}, {"cause", "status_404"}}},
           {"2", {{"url", "https://a.localhost/2"}, {"date", "2026-11-02"}, {"cause", "not_client"}}},
           {"3", {{"url", "https://a.localhost/3"}, {"date", "2026-11-03"}}}}}});
    auto window = test::make_window(folder);
    window->select_client("Α");
    auto* list = window->findChild<QTreeWidget*>("pending_list");
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->headerItem()->text(3), QStringLiteral("Αιτία"));
    EXPECT_EQ(list->topLevelItem(0)->text(3), QStringLiteral("το link απάντησε 404"));
    EXPECT_EQ(list->topLevelItem(1)->text(3), QStringLiteral("το PDF δεν γράφει τον πελάτη"));
    EXPECT_EQ(list->topLevelItem(2)->text(3), QStringLiteral("—"));  // written before causes were kept
}

}  // namespace
}  // namespace kivotos::app

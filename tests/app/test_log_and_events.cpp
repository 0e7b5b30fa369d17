// Log line kinds and the reaction of the window to each progress event.
#include <QProgressBar>

#include <gtest/gtest.h>

#include "app/event_reaction.hpp"
#include "app/job_reader.hpp"
#include "app/log_kind.hpp"
#include "app_fixture.hpp"

namespace kivotos::app {
namespace {

// Rows pin both the keywords and the order in which the classes are tried. A line holding words of
// two classes gets the earlier one, so "Failed after retry succeeded" is err although "succeeded"
// alone would suggest ok. Matching is case sensitive: "failed in lower case" gets no kind, and
// neither does an empty line.
TEST(LogKind, FirstClassWithAKeywordWins) {
    struct Case {
        const char* line;
        const char* kind;
    } cases[] = {
        {"[2026-08-10 09:00:00] [Α] ΣΦΑΛΜΑ στο αρχείο", "err"},
        {"AUTH ERROR 401", "err"},
        {"    Failed after retry succeeded", "err"},  // err is tried before ok
        {"Απέτυχε η λήψη", "err"},
        {"Διακόπηκε", "err"},
        {"    κατέβηκε OK (direct PDF)", "ok"},
        {"Saved 400000000000001.pdf", "ok"},
        {"HTTP 429 from host", "warn"},
        // A number colours a line only as a word of its own, never inside a MARK or amount.
        {"[Α] RATE LIMITED on RequestDocs (429). Stopping", "warn"},
        {"429", "warn"},
        {"    (3/10) MARK 400004290000001 (2026-11-02)...", ""},
        {"ποσό 1429,00", ""},
        {"MARK 4290", ""},
        {"κωδικός a429", ""},
        {"[Α] RequestDocs: ο πελάτης ΔΕΝ διαβάστηκε σε αυτό το τρέξιμο (οι κωδικοί απορρίφθηκαν)", "err"},
        {"Cloudflare check", "warn"},
        {"έγγραφο χωρίς link", "warn"},
        {"Skipping client Χ", "warn"},
        {"    Προειδοποίηση: δεν γράφτηκε το Χ.xlsx (No space left on device)", "warn"},
        {"Ξεκίνησε κατέβασμα", "info"},
        {"Done.", "info"},
        {"failed in lower case", ""},
        {"απλή γραμμή", ""},
        {"", ""},
    };
    // The line itself is streamed into the failure text, since all rows share this one assertion.
    for (const auto& c : cases) EXPECT_EQ(log_kind(c.line), c.kind) << c.line;
    EXPECT_EQ(log_color("ok"), "#1a7f37");
    EXPECT_EQ(log_color("err"), "#c62828");
    EXPECT_EQ(log_color("warn"), "#b36b00");
    EXPECT_EQ(log_color("info"), "#1a56b0");
    // An empty kind and an unknown one share the same grey, so a kind without a colour of its own
    // still gives a usable value.
    EXPECT_EQ(log_color(""), "#444444");
    EXPECT_EQ(log_color("other"), "#444444");
}

// A raw line ends in one of three ways: an event with parsed JSON, a dropped line, or plain text
// for the log. A line that has the event prefix but bad JSON is dropped, so it never shows up as
// text.
TEST(OutputLine, EventsParsedBadEventsDroppedOthersKept) {
    // The trailing CR LF must not spoil the parse, as process output may end its lines either way.
    auto event = classify_output_line("@@EVENT@@ {\"event\":\"progress\",\"done\":1}\r\n");
    EXPECT_EQ(event.kind, OutputLine::Kind::event);
    EXPECT_EQ(event.event["done"], 1);
    EXPECT_EQ(classify_output_line("@@EVENT@@ {broken").kind, OutputLine::Kind::dropped);
    // "[]" alone is valid JSON. The stray x after it makes the line bad, so the whole rest of the
    // line has to parse, not just its beginning.
    EXPECT_EQ(classify_output_line("@@EVENT@@ []x").kind, OutputLine::Kind::dropped);
    // Blanks and the newline are cut from the end only; the timestamp in front stays part of the
    // text.
    auto line = classify_output_line("[2026-08-10 09:00:00] Done.  \n");
    EXPECT_EQ(line.kind, OutputLine::Kind::line);
    EXPECT_EQ(line.text, "[2026-08-10 09:00:00] Done.");
    // Without the blank after the prefix it is not an event.
    EXPECT_EQ(classify_output_line("@@EVENT@@{}").kind, OutputLine::Kind::line);
}

// A line_kind event gives its kind to the line right after it and is not passed on; any
// other line or event in between takes the kind away.
TEST(LineKinds, AKindIsTheNextLinesAlone) {
    // Nine raw lines give five messages: the three line_kind events and the broken event yield
    // nothing. The broken one still uses up the "info" before it, which is why "[t] fourth" ends
    // without a kind.
    const std::vector<std::string> output = {
        R"(@@EVENT@@ {"kind": "err", "event": "line_kind"})",
        "[t] first",
        "[t] second",
        R"(@@EVENT@@ {"kind": "ok", "event": "line_kind"})",
        R"(@@EVENT@@ {"done": 1, "event": "progress"})",
        "[t] third",
        R"(@@EVENT@@ {"kind": "info", "event": "line_kind"})",
        "@@EVENT@@ {broken",
        "[t] fourth",
    };
    // The pending kind lives in this object between calls, so one instance has to see the whole
    // output in order. A new instance for each line would lose every kind.
    LineKinds kinds;
    std::vector<std::string> got;
    for (const auto& raw : output) {
        auto message = kinds.message_for(classify_output_line(raw), 7);
        // No message comes back for a line_kind event or a dropped line. Both must still be passed
        // to message_for, because they set or clear the pending kind.
        if (!message) continue;
        EXPECT_EQ(message->job, 7);
        // Events and lines are flattened to strings so that one comparison covers order, text and
        // kind together. A line without a kind ends in a bare colon.
        got.push_back(message->kind == QueueMessage::Kind::event
                          ? "event " + message->event.value("event", "")
                          : message->text + ":" + message->line_kind);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"[t] first:err", "[t] second:", "event progress",
                                             "[t] third:", "[t] fourth:"}));
}

// Each event through the real window: bar value and maximum, counts text, status line.
TEST(OnEvent, TableOfEventsThroughTheWindow) {
    // Declared before the window so that it is destroyed after it; the window works on files in
    // this folder.
    test::DataFolder folder;
    auto window = test::make_window(folder);
    // All rows run through one window, so their order matters. The drain_round, lock_busy and
    // run_start rows expect the 1000 of 3000 that period_chunk left behind, and the last run_done
    // depends on the two more_pages rows before it.
    struct Case {
        const char* event;
        bool scanning;
        // While scanning, both are 0, which Qt draws as a busy bar. A total of 0 therefore gives a
        // maximum of 1 outside a scan. Month 2 of 3 gives 1000 of 3000: one finished month at 1000
        // steps each.
        int value, maximum;
        // The percentage is cut, not rounded: 3 of 7 is 42.86 and shows as 42%.
        const char* counts;
        const char* status;  // nullptr: unchanged
        const char* kind;
    } cases[] = {
        {R"({"event":"client_scan","client":"Α"})", true, 0, 0, "σάρωση myDATA…",
         "Α: αναζήτηση νέων παραστατικών στο myDATA…", "info"},
        {R"({"event":"scan_page","client":"Α","page":3})", true, 0, 0, "σάρωση σελίδας 3…", nullptr, nullptr},
        {R"({"event":"scan_page"})", true, 0, 0, "σάρωση σελίδας 1…", nullptr, nullptr},
        {R"({"event":"client_start","client":"Α","total":0})", false, 0, 1, "0/0", nullptr, nullptr},
        {R"({"event":"client_start","total":7})", false, 0, 7, "0/7", nullptr, nullptr},
        {R"({"event":"progress","done":3,"total":7})", false, 3, 7, "3/7 (42%)", nullptr, nullptr},
        {R"({"event":"progress","done":0,"total":0})", false, 0, 1, "0/1 (0%)", nullptr, nullptr},
        {R"({"event":"client_done","client":"Α","scanned":0})", false, 1, 1, "κανένα νέο",
         "Α: κανένα νέο παραστατικό.", "info"},
        {R"({"event":"client_done","client":"Α","scanned":5,"saved":4,"failed":1})", false, 1, 1,
         "κανένα νέο", "Α: κατέβηκαν 4, απέτυχαν 1.", "warn"},
        {R"({"event":"client_done","client":"Α","scanned":5,"saved":5})", false, 1, 1, "κανένα νέο",
         "Α: κατέβηκαν 5, απέτυχαν 0.", "ok"},
        // A period over several months: the bar counts months.
        {R"({"event":"period_chunk","index":2,"total":3,"label":"2026-07"})", false, 1000, 3000, "μήνας 2/3",
         "Άντληση περιόδου — μήνας 2/3 (2026-07)…", "info"},
        {R"({"event":"drain_round","client":"Α"})", false, 1000, 3000, "μήνας 2/3",
         "Α: έχει πολλά παραστατικά — συνεχίζει μόνο του (γύρος 2/5)…", "info"},
        {R"({"event":"lock_busy","holder":"Τρέχει ήδη κατέβασμα στον υπολογιστή «PC-A» (από 08:30)."})",
         false, 1000, 3000, "μήνας 2/3", "Τρέχει ήδη κατέβασμα στον υπολογιστή «PC-A» (από 08:30).", "warn"},
        {R"({"event":"run_start"})", false, 1000, 3000, "μήνας 2/3", nullptr, nullptr},
        // A client that was not read is said at once, its bar empty.
        {R"({"event":"client_result","client":"Β","at":"2026-11-02T08:31:00","result":"refused","http_status":401})",
         false, 0, 1, "δεν διαβάστηκε", "Β: ΔΕΝ διαβάστηκε — οι κωδικοί απορρίφθηκαν.", "err"},
        {R"({"event":"client_result","client":"Β","at":"2026-11-02T08:31:00","result":"unreachable","cause":"network"})",
         false, 0, 1, "δεν διαβάστηκε", "Β: ΔΕΝ διαβάστηκε — το myDATA δεν απάντησε.", "warn"},
        {R"({"event":"client_result","client":"Β","at":"2026-11-02T08:31:00","result":"read"})", false, 0, 1,
         "δεν διαβάστηκε", nullptr, nullptr},
        {R"({"event":"run_done"})", false, 1, 1, "ολοκληρώθηκε", nullptr, nullptr},
        {R"({"event":"more_pages","client":"Ω"})", false, 1, 1, "ολοκληρώθηκε",
         "Ω: μένουν κι άλλα παραστατικά — ξαναπάτα «Κατέβασμα».", "warn"},
        {R"({"event":"more_pages","client":"Α"})", false, 1, 1, "ολοκληρώθηκε",
         "Α: μένουν κι άλλα παραστατικά — ξαναπάτα «Κατέβασμα».", "warn"},
        {R"({"event":"run_done"})", false, 1, 1, "μένουν κι άλλα",
         "Μένουν κι άλλα παραστατικά σε: Α, Ω. Ξαναπάτα «Κατέβασμα».", "warn"},
    };
    for (const auto& c : cases) {
        // Puts a known text and an empty kind in the status line before each event. A row whose
        // status is nullptr then proves that the event left both alone, whatever the row before
        // had written.
        window->say("πριν", "");
        window->on_event(nlohmann::json::parse(c.event));
        EXPECT_EQ(window->bar_is_scanning(), c.scanning) << c.event;
        EXPECT_EQ(window->progress_bar()->value(), c.value) << c.event;
        EXPECT_EQ(window->progress_bar()->maximum(), c.maximum) << c.event;
        EXPECT_EQ(window->counts_text().toStdString(), c.counts) << c.event;
        // The last run_done lists the clients as "Α, Ω" although Ω was reported first, so the
        // names come out sorted and not in order of arrival.
        EXPECT_EQ(window->status_text().toStdString(), c.status ? c.status : "πριν") << c.event;
        EXPECT_EQ(window->status_kind(), c.kind ? c.kind : "") << c.event;
    }
    // The pane keeps what the status line has since replaced: the notice for Ω is still there
    // after two later events.
    EXPECT_TRUE(window->message_pane_text().contains(QStringLiteral(
        "ΠΡΟΣΟΧΗ: ο «Ω» έχει κι άλλα παραστατικά — ξαναπάτα «▶ Κατέβασμα» για να συνεχίσει από εκεί "
        "που έμεινε.")));
}

}  // namespace
}  // namespace kivotos::app

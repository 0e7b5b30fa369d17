#include <gtest/gtest.h>

#include <regex>

#include "common/output.hpp"
#include "common/utf8.hpp"

namespace kivotos {
namespace {

struct Captured {
    std::vector<std::string> lines;
    ScopedLineSink sink{[this](std::string_view l) { lines.emplace_back(l); }};
};

TEST(EventLine, FieldsInCallerOrderThenEvent) {
    EXPECT_EQ(
        format_event(
            "progress",
            {{"client", "Α"}, {"done", 3}, {"total", 10}, {"saved", 2}, {"failed", 1}, {"mark", "400"}}),
        "{\"client\": \"Α\", \"done\": 3, \"total\": 10, \"saved\": 2, \"failed\": 1, \"mark\": \"400\", "
        "\"event\": \"progress\"}");
    EXPECT_EQ(format_event("run_done", {}), "{\"event\": \"run_done\"}");
}

TEST(EventLine, GreekAsItselfQuotesEscaped) {
    EXPECT_EQ(format_event("client_scan", {{"client", "Πελάτης"}}),
              "{\"client\": \"Πελάτης\", \"event\": \"client_scan\"}");
    EXPECT_EQ(format_event("client_scan", {{"client", "a\"b"}}),
              "{\"client\": \"a\\\"b\", \"event\": \"client_scan\"}");
}

TEST(EventLine, WrittenOnlyWhenEventsAreOn) {
    Captured out;
    set_events_enabled(false);
    emit("run_done");
    EXPECT_TRUE(out.lines.empty());
    set_events_enabled(true);
    emit("run_start", {{"clients", "all"}, {"mode", "download"}});
    set_events_enabled(false);
    ASSERT_EQ(out.lines.size(), 1u);
    EXPECT_EQ(out.lines[0],
              "@@EVENT@@ {\"clients\": \"all\", \"mode\": \"download\", \"event\": \"run_start\"}");
}

TEST(LogLine, TimeInBracketsThenMessage) {
    EXPECT_EQ(format_log_line("2026-06-01 10:00:00", "Done."), "[2026-06-01 10:00:00] Done.");
    // Bytes that are not UTF-8 become '?'.
    EXPECT_EQ(format_log_line("t",
                              "a\xff"
                              "b"),
              "[t] a?b");
    // Control characters (CR, LF, tab, DEL, C1, the Unicode line separator) become blanks.
    EXPECT_EQ(format_log_line("t",
                              "a\r\n@@EVENT@@ {}\tb\x7f\xc2\x85"
                              "c\xe2\x80\xa8"
                              "d"),
              "[t] a  @@EVENT@@ {} b  c d");
    EXPECT_EQ(utf8_first_chars("αβγδ", 2), "αβ");
    EXPECT_EQ(utf8_first_chars("ab", 200), "ab");
    EXPECT_EQ(utf8_first_chars("", 3), "");
    Captured out;
    log("Γεια");
    ASSERT_EQ(out.lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(out.lines[0], std::regex(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] Γεια)")))
        << out.lines[0];
}

// A line's kind goes, as a line_kind event just before the line, only to a reader that
// asks for it with events on; any other reader sees the line alone.
TEST(LineKinds, TheKindTravelsBeforeItsLineOnlyWhenAsked) {
    struct Case {
        const char* what;
        bool events;
        const char* asked;  // the environment variable, or nullptr
        LineKind kind;
        bool kind_written;
    };
    const Case cases[] = {
        {"asked, with events", true, "1", LineKind::warn, true},
        {"no kind", true, "1", LineKind::none, false},
        {"not asked", true, nullptr, LineKind::err, false},
        {"asked otherwise", true, "0", LineKind::err, false},
        {"without events", false, "1", LineKind::ok, false},
    };
    for (const auto& c : cases) {
        if (c.asked)
            ::setenv("KIVOTOS_LINE_KINDS", c.asked, 1);
        else
            ::unsetenv("KIVOTOS_LINE_KINDS");
        set_events_enabled(c.events);
        Captured out;
        log(c.kind, "[Α] Saved 1 PDF(s), 2 failed");
        set_events_enabled(false);
        ::unsetenv("KIVOTOS_LINE_KINDS");
        ASSERT_EQ(out.lines.size(), c.kind_written ? 2u : 1u) << c.what;
        if (c.kind_written)
            EXPECT_EQ(out.lines[0],
                      std::string(JSON_EVENT_PREFIX) + R"({"kind": "warn", "event": "line_kind"})")
                << c.what;
        EXPECT_TRUE(out.lines.back().ends_with("] [Α] Saved 1 PDF(s), 2 failed")) << c.what;
    }
}

}  // namespace
}  // namespace kivotos

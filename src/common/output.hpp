#pragma once
// The worker's output channel: plain log lines and progress event lines, both on
// standard output and flushed at once, because the window follows them live.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace kivotos {

inline constexpr std::string_view JSON_EVENT_PREFIX = "@@EVENT@@ ";

// Where finished lines go (each without its line end). The default writes to stdout.
// Tests install a sink that collects lines in a buffer.
using LineSink = std::function<void(std::string_view line)>;

// Installs a sink for the rest of the process (or until replaced); returns the old one.
LineSink set_line_sink(LineSink sink);

// Restores the previous sink when it goes out of scope.
class ScopedLineSink {
public:
    explicit ScopedLineSink(LineSink sink) : previous_(set_line_sink(std::move(sink))) {}
    ~ScopedLineSink() { set_line_sink(std::move(previous_)); }
    ScopedLineSink(const ScopedLineSink&) = delete;
    ScopedLineSink& operator=(const ScopedLineSink&) = delete;

private:
    LineSink previous_;
};

// What a log line is, when its writer knows it: the window colours it so (worker_events.hpp
// says how the kind travels); a line without one is coloured by the keywords of its text.
enum class LineKind { none, ok, err, warn, info };

// "[YYYY-MM-DD HH:MM:SS] message", local time.
void log(std::string_view message);
void log(LineKind kind, std::string_view message);

// Formats the log line for a given local time text (exposed for tests).
std::string format_log_line(std::string_view local_time, std::string_view message);

using EventValue = std::variant<std::string, std::int64_t>;
struct EventField {
    std::string name;
    EventValue value;
    EventField(std::string_view n, std::string v) : name(n), value(std::move(v)) {}
    EventField(std::string_view n, const char* v) : name(n), value(std::string(v)) {}
    EventField(std::string_view n, std::string_view v) : name(n), value(std::string(v)) {}
    template <typename Int, typename = std::enable_if_t<std::is_integral_v<Int>>>
    EventField(std::string_view n, Int v) : name(n), value(static_cast<std::int64_t>(v)) {}
};

// The events switch is set once per run from --json-events; the line kinds go with the
// events when the worker's environment asks for them (worker_events.hpp).
void set_events_enabled(bool enabled);

// Writes one event line when events are on: fields in the given order, then "event".
void emit(std::string_view event, std::initializer_list<EventField> fields = {});
// The same with fields gathered at run time.
void emit(std::string_view event, std::span<const EventField> fields);

// The JSON object text of an event line (without the prefix), non-ASCII text as itself:
// the channel carries bytes (UTF-8) on every system. Exposed for tests.
std::string format_event(std::string_view event, std::initializer_list<EventField> fields);
std::string format_event(std::string_view event, std::span<const EventField> fields);

}  // namespace kivotos

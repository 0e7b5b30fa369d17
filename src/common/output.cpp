#include "common/output.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

#include <nlohmann/json.hpp>

#include "common/dates.hpp"
#include "common/utf8.hpp"
#include "common/worker_events.hpp"
#include "platform/platform.hpp"

namespace kivotos {
namespace {

void write_stdout(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::mutex& sink_mutex() {
    static std::mutex m;
    return m;
}

LineSink& current_sink() {
    static LineSink sink = write_stdout;
    return sink;
}

std::atomic<bool> g_events{false};
std::atomic<bool> g_line_kinds{false};

void write_line(std::string_view line) {
    // The render thread may log too; lines must never interleave.
    std::lock_guard lock(sink_mutex());
    current_sink()(line);
}

}  // namespace

LineSink set_line_sink(LineSink sink) {
    std::lock_guard lock(sink_mutex());
    LineSink old = std::move(current_sink());
    current_sink() = sink ? std::move(sink) : LineSink(write_stdout);
    return old;
}

std::string format_log_line(std::string_view local_time, std::string_view message) {
    std::string line;
    line.reserve(local_time.size() + message.size() + 3);
    line += '[';
    line += local_time;
    line += "] ";
    line += utf8_on_one_line(message);
    return line;
}

void log(std::string_view message) {
    write_line(format_log_line(local_datetime_text(), message));
}

void log(LineKind kind, std::string_view message) {
    if (kind == LineKind::none || !g_line_kinds) return log(message);
    std::string event(JSON_EVENT_PREFIX);
    event += format_event(event::LINE_KIND, {{event::KIND, event::line_kind_name(kind)}});
    const std::string line = format_log_line(local_datetime_text(), message);
    // The kind is the next line's: nothing may come between the two.
    std::lock_guard lock(sink_mutex());
    current_sink()(event);
    current_sink()(line);
}

void set_events_enabled(bool enabled) {
    g_events = enabled;
    g_line_kinds = enabled && platform::environment_value(event::LINE_KINDS_ENVIRONMENT) == "1";
}

std::string format_event(std::string_view event, std::span<const EventField> fields) {
    auto dump = [](const nlohmann::json& j) {
        return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    };
    std::string out = "{";
    for (const auto& f : fields) {
        out += dump(f.name);
        out += ": ";
        if (const auto* s = std::get_if<std::string>(&f.value))
            out += dump(*s);
        else
            out += std::to_string(std::get<std::int64_t>(f.value));
        out += ", ";
    }
    out += "\"event\": ";
    out += dump(std::string(event));
    out += '}';
    return out;
}

std::string format_event(std::string_view event, std::initializer_list<EventField> fields) {
    return format_event(event, std::span<const EventField>(fields.begin(), fields.size()));
}

void emit(std::string_view event, std::initializer_list<EventField> fields) {
    emit(event, std::span<const EventField>(fields.begin(), fields.size()));
}

void emit(std::string_view event, std::span<const EventField> fields) {
    if (!g_events) return;
    std::string line(JSON_EVENT_PREFIX);
    line += format_event(event, fields);
    write_line(line);
}

}  // namespace kivotos

#pragma once
// Log lines as the tests read them: the message without its time stamp, and a catcher
// of every message written while it lives.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/output.hpp"

namespace kivotos::test {

// "[YYYY-MM-DD HH:MM:SS] message" -> message; nothing for a line without that stamp.
std::optional<std::string> stamped_message(std::string_view line);

// The message of a log line, or the whole line when it has no time stamp.
std::string log_message(std::string_view line);

// Collects log messages (time stamps removed) while alive.
class LogCatcher {
public:
    LogCatcher() : scope_([this](std::string_view line) { lines_.push_back(log_message(line)); }) {}
    const std::vector<std::string>& lines() const { return lines_; }
    void clear() { lines_.clear(); }

private:
    std::vector<std::string> lines_;
    ScopedLineSink scope_;
};

}  // namespace kivotos::test

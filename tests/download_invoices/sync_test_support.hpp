/*
 * Gives a test its own folder on disk and a record of the lines written while it runs. Lines
 * arrive through a sink callback and are stored raw; readers later split them by the event prefix
 * into parsed JSON events and plain log messages. Callback and readers share one mutex, and
 * messages and events are handed out as copies. A capture switches events on when created and off
 * when destroyed, so two captures must not overlap.
 */
#pragma once
// Small helpers of the sync and pending tests: a throw-away folder and the worker's
// output captured as log messages and parsed events.
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/output.hpp"
#include "support/log_lines.hpp"

namespace kivotos::test {

struct ScratchDir {
    std::filesystem::path path;
    ScratchDir() {
        path = std::filesystem::temp_directory_path() /
               ("kivotos-sync-" + std::to_string(std::random_device{}()) +
                std::to_string(std::random_device{}()));
        std::filesystem::create_directories(path);
    }
    // Owner permissions are added first because a test may leave a read-only file behind, which
    // can block removal on some platforms.
    ~ScratchDir() {
        std::error_code ec;
        for (auto& e : std::filesystem::recursive_directory_iterator(path, ec))
            std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path, ec);
    }
};

// Collects every line the worker writes while alive; events switched on.
class CapturedOutput {
public:
    CapturedOutput()
        : sink_([this](std::string_view line) {
              std::lock_guard lock(m_);
              lines_.emplace_back(line);
          }) {
        kivotos::set_events_enabled(true);
    }
    ~CapturedOutput() { kivotos::set_events_enabled(false); }

    // Log messages without their time stamp.
    std::vector<std::string> messages() const {
        std::lock_guard lock(m_);
        std::vector<std::string> out;
        for (const auto& l : lines_) {
            // Searching backwards from position 0 can match only at the start, so a message that
            // mentions the prefix further on still counts as a message.
            if (l.rfind(kivotos::JSON_EVENT_PREFIX, 0) == 0) continue;
            out.push_back(kivotos::test::log_message(l));
        }
        return out;
    }
    std::vector<nlohmann::ordered_json> events() const {
        std::lock_guard lock(m_);
        std::vector<nlohmann::ordered_json> out;
        for (const auto& l : lines_)
            if (l.rfind(kivotos::JSON_EVENT_PREFIX, 0) == 0)
                out.push_back(nlohmann::ordered_json::parse(l.substr(kivotos::JSON_EVENT_PREFIX.size())));
        return out;
    }
    // Takes no lock itself: events() locks m_, and a std::mutex must not be locked twice by one
    // thread. The same holds for the two message searches below.
    std::vector<nlohmann::ordered_json> events_named(const std::string& name) const {
        std::vector<nlohmann::ordered_json> out;
        for (auto& e : events())
            if (e["event"] == name) out.push_back(e);
        return out;
    }
    bool has_message(const std::string& text) const {
        for (auto& m : messages())
            if (m == text) return true;
        return false;
    }
    int count_containing(const std::string& part) const {
        int n = 0;
        for (auto& m : messages())
            if (m.find(part) != std::string::npos) ++n;
        return n;
    }
    void clear() {
        std::lock_guard lock(m_);
        lines_.clear();
    }

private:
    mutable std::mutex m_;
    std::vector<std::string> lines_;
    // Declared last so that it is built after the mutex and the lines its callback uses, and
    // destroyed before them.
    kivotos::ScopedLineSink sink_;
};

}  // namespace kivotos::test

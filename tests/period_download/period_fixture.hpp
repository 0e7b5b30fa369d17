#pragma once
// A period run inside the test process against kivotos-sim: an application folder
// (state, lock) and a separate base folder (client folders), the output captured.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/output.hpp"
#include "period_download/period_run.hpp"
#include "platform/platform.hpp"
#include "support/log_lines.hpp"
#include "support/sim.hpp"
#include "support/temp_dir.hpp"

namespace kivotos::period::testing {

namespace fs = std::filesystem;
using nlohmann::json;

inline constexpr const char* CLIENT = "Πελάτης Α.Ε.";
inline constexpr const char* CLIENT_FOLDER = "Πελάτης Α.Ε";  // sanitized: trailing dot removed
inline constexpr const char* AFM = "094014298";

// One myDATA document of the simulator.
inline json doc(const std::string& mark, const std::string& date, const std::string& url = {},
                const std::string& net = "100.00") {
    json d = {{"mark", mark},
              {"issuer_afm", "094000001"},
              {"issuer_name", "ΠΡΟΜΗΘΕΥΤΗΣ Α.Ε."},
              {"type", "1.1"},
              {"series", "Α"},
              {"aa", mark.substr(mark.size() - 2)},
              {"net", net},
              {"vat", "24.00"},
              {"gross", "124.00"}};
    if (!date.empty()) d["issue_date"] = date;
    if (!url.empty()) d["url"] = url;
    return d;
}

// A link whose PDF the simulator serves (text naming the client's ΑΦΜ), and one that fails.
inline std::string good_link(const std::string& name) {
    return "http://files.localhost:{port}/ok/" + name;
}
inline std::string bad_link(const std::string& name) {
    return "http://files.localhost:{port}/gone/" + name;
}
inline json file_routes() {
    return json::array({
        {{"host", "files.localhost"}, {"path_prefix", "/ok/"}, {"pdf_text", std::string("ΑΦΜ ") + AFM}},
        {{"host", "files.localhost"},
         {"path_prefix", "/gone/"},
         {"status", 404},
         {"body", "no such invoice"}},
    });
}

class PeriodRun : public ::testing::Test {
protected:
    test::TempDir app{"period-app"};
    test::TempDir base{"period-base"};
    std::unique_ptr<test::Sim> sim;
    std::vector<std::chrono::milliseconds> pauses;
    int max_pages = PERIOD_MAX_PAGES;  // a month's page cap
    // Called with every log message as it is written (for looking at files mid-run).
    std::function<void(const std::string&)> on_message;

    void SetUp() override { write_clients({CLIENT, AFM, "user1", "key1", "", ""}); }

    void write_clients(const std::vector<std::string>& row) {
        std::string text =
            "\xEF\xBB\xBF"
            "client_folder_name,afm,aade_user_id,subscription_key,start_date,output_folder\r\n";
        for (std::size_t i = 0; i < row.size(); ++i) text += (i ? "," : "") + row[i];
        text += "\r\n";
        test::write_text_file(app / "clients.csv", text);
    }

    void start_sim(const json& documents, json extra_mydata = json::object(), json routes = file_routes()) {
        json mydata = {
            {"accounts",
             json::array({{{"user_id", "user1"}, {"subscription_key", "key1"}, {"documents", documents}}})}};
        mydata.update(extra_mydata);
        sim = test::Sim::start({{"routes", routes}, {"mydata", mydata}});
        ASSERT_TRUE(sim);
        sim->apply_env();
    }

    int run(const std::string& from, const std::string& to, std::vector<std::string> flags = {}) {
        PeriodOptions o;
        o.clients = platform::from_path(app / "clients.csv");
        o.base_dir = platform::from_path(base.path());
        o.client = CLIENT;
        o.from = from;
        o.to = to;
        o.json_events = true;
        for (const auto& f : flags) {
            if (f == "--skip-existing") o.skip_existing = true;
            if (f == "--report-only") o.report_only = true;
            if (f == "--index-only") o.index_only = true;
        }
        ScopedLineSink sink([this](std::string_view line) { capture(line); });
        RunHooks hooks;
        hooks.sleep = [this](std::chrono::milliseconds d) { pauses.push_back(d); };
        hooks.max_pages = max_pages;
        int status = run_period(o, app.path(), hooks);
        set_events_enabled(false);
        return status;
    }

    std::vector<std::string> messages() const {
        std::lock_guard lock(m_);
        return messages_;
    }
    std::vector<json> events() const {
        std::lock_guard lock(m_);
        return events_;
    }
    std::vector<std::string> event_names() const {
        std::vector<std::string> names;
        for (const auto& e : events()) names.push_back(e.value("event", ""));
        return names;
    }
    std::size_t count_message(const std::string& text) const {
        std::size_t n = 0;
        for (const auto& m : messages()) n += m == text;
        return n;
    }
    bool has_message(const std::string& text) const { return count_message(text) > 0; }
    bool has_message_starting(const std::string& prefix) const {
        for (const auto& m : messages())
            if (m.rfind(prefix, 0) == 0) return true;
        return false;
    }

    fs::path client_dir() const { return base / platform::to_path(CLIENT_FOLDER); }
    fs::path report_path(const std::string& from_iso, const std::string& to_iso) const {
        return client_dir() / platform::to_path(std::string("ΕΛΕΓΧΟΣ_ΠΕΡΙΟΔΟΥ_") + CLIENT + "_" + from_iso +
                                                "_εως_" + to_iso + ".xlsx");
    }
    std::vector<fs::path> reports() const {
        std::vector<fs::path> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(client_dir(), ec))
            if (e.path().extension() == ".xlsx") out.push_back(e.path());
        std::sort(out.begin(), out.end());
        return out;
    }
    json state() const {
        auto text = test::read_text_file(app / "state.json");
        return text.empty() ? json::object() : json::parse(text);
    }

private:
    void capture(std::string_view line) {
        std::string message;
        {
            std::lock_guard lock(m_);
            if (line.rfind(JSON_EVENT_PREFIX, 0) == 0) {
                events_.push_back(json::parse(line.substr(JSON_EVENT_PREFIX.size())));
                return;
            }
            message = test::log_message(line);
            messages_.push_back(message);
        }
        if (on_message) on_message(message);
    }

    mutable std::mutex m_;
    std::vector<std::string> messages_;
    std::vector<json> events_;
};

}  // namespace kivotos::period::testing

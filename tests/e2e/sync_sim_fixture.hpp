#pragma once
// A client's sync against kivotos-sim, in process: real HTTP, real PDFs, real files;
// only the pauses are recorded instead of slept.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/dates.hpp"
#include "download_invoices/client_sync.hpp"
#include "download_invoices/drain.hpp"
#include "download_invoices/sync_test_support.hpp"
#include "net/guarded_fetch.hpp"
#include "platform/platform.hpp"
#include "support/sim.hpp"

namespace kivotos::test {

using nlohmann::json;
namespace fs = std::filesystem;

inline constexpr const char* CLIENT_AFM = "094000001";

// MARK number i of a test (15 digits, ascending with i).
inline std::string mark_n(int i) {
    return std::to_string(400000000000000LL + i);
}

// The local date `days` before today.
inline std::string days_ago(int days) {
    return format_iso_date(add_days(local_date(), -days));
}

// A document whose PDF the simulator serves (its text names the client's ΑΦΜ).
inline json good_doc(int i, const std::string& date) {
    json d = {{"mark", mark_n(i)},
              {"issuer_afm", "800000001"},
              {"issuer_name", "ΠΡΟΜΗΘΕΥΤΗΣ " + std::to_string(i) + " Α.Ε."},
              {"counterpart_afm", CLIENT_AFM},
              {"type", "1.1"},
              {"series", "A"},
              {"aa", std::to_string(i)},
              {"net", "100.00"},
              {"vat", "24.00"},
              {"gross", "124.00"},
              {"url", "http://files.localhost:{port}/inv/" + mark_n(i)}};
    if (!date.empty()) d["issue_date"] = date;
    return d;
}

// A document whose link answers 404 everywhere.
inline json bad_doc(int i, const std::string& date) {
    json d = good_doc(i, date);
    d["url"] = "http://gone.localhost:{port}/x/" + mark_n(i);
    return d;
}

inline json pdf_routes() {
    return json::array({{{"host", "files.localhost"},
                         {"path_prefix", "/inv/"},
                         {"pdf_text", std::string("Παραστατικό για ΑΦΜ ") + CLIENT_AFM}}});
}

class SyncSim : public ::testing::Test {
protected:
    // Starts the simulator with these documents for the account u1/k1.
    void start(const json& docs, int page_size = 100, json mydata_extra = json::object(),
               json routes = pdf_routes()) {
        json mydata = {{"page_size", page_size},
                       {"accounts",
                        json::array({{{"user_id", "u1"}, {"subscription_key", "k1"}, {"documents", docs}}})}};
        mydata.update(mydata_extra);
        sim = Sim::start({{"routes", routes}, {"mydata", mydata}});
        ASSERT_TRUE(sim);
        sim->apply_env();
        net::FetchHooks hooks;
        hooks.sleep = [](std::chrono::steady_clock::duration) {};
        hooks.timeouts.connect = std::chrono::milliseconds(2000);
        hooks.timeouts.read = std::chrono::milliseconds(1500);
        session = std::make_unique<net::FetchSession>(hooks);
        settings.base_url = sim->mydata_base();
        settings.default_since = "2026-06-01";
        settings.pauses.sleep = [this](std::chrono::milliseconds ms) { pauses.push_back(ms.count()); };
        state_path = dir.path / "state.json";
    }

    office::ClientRecord client(const std::string& key = "k1") const {
        office::ClientRecord r;
        r.client_folder_name = name;
        r.afm = CLIENT_AFM;
        r.aade_user_id = "u1";
        r.subscription_key = key;
        r.start_date = start_date;
        return r;
    }

    bool pass() { return download::process_client(*session, dir.path, client(), state, settings).more; }
    bool drain() {
        return download::drain_client(*session, dir.path, client(), state, settings, state_path).more;
    }

    fs::path client_dir() const { return dir.path / platform::to_path(name); }
    fs::path pdf_of(int i, const std::string& date) const {
        return client_dir() / date.substr(0, 7) / (mark_n(i) + ".pdf");
    }
    std::string key(const std::string& suffix) const { return name + "::" + suffix; }
    std::vector<SimRequest> mydata_requests() const { return sim->requests_to(SIM_MYDATA_HOST); }
    std::string msg(const std::string& text) const { return "[" + name + "] " + text; }

    ScratchDir dir;
    std::string name = "Γάμμα Δέλτα";
    std::string start_date;
    std::unique_ptr<Sim> sim;
    std::unique_ptr<net::FetchSession> session;
    download::SyncSettings settings;
    office::State state = office::State::object();
    fs::path state_path;
    std::vector<long long> pauses;
    CapturedOutput out;
};

}  // namespace kivotos::test

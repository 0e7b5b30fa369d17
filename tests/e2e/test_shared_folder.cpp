// One application folder, two computers: the built workers as two computers would run
// them on a share (their host name, boot id and the lease set through the test
// settings), against kivotos-sim.
#include <gtest/gtest.h>

#include <future>
#include <regex>
#include <thread>

#include <nlohmann/json.hpp>

#include "common/dates.hpp"
#include "support/process_runner.hpp"
#include "support/sim.hpp"
#include "support/temp_dir.hpp"

namespace kivotos::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

class SharedFolder : public ::testing::Test {
protected:
    TempDir dir{"shared-folder"};
    std::unique_ptr<Sim> sim;

    void SetUp() override {
        // myDATA answers slowly, so that a run holds the folder for a while.
        const std::string empty_page =
            R"(<?xml version="1.0" encoding="utf-8"?>)"
            R"(<RequestedDoc xmlns="http://www.aade.gr/myDATA/invoice/v1.0"></RequestedDoc>)";
        // myDATA answers the daily run (after the saved MARK 5) slowly, so that a run holds
        // the folder for a while; the period's question gets its document at once.
        const json doc = {{"mark", "400000000000101"},
                          {"issue_date", "2026-10-05"},
                          {"counterpart_afm", "094014201"},
                          {"url", "http://files.localhost:{port}/inv/101"}};
        sim = Sim::start({{"routes", json::array({{{"host", SIM_MYDATA_HOST},
                                                   {"path", "/myDATA/RequestDocs"},
                                                   {"query", {{"mark", "5"}}},
                                                   {"delay_ms", 3000},
                                                   {"headers", {{"Content-Type", "application/xml"}}},
                                                   {"body", empty_page}}})},
                          {"mydata",
                           {{"accounts", json::array({{{"user_id", "u1"},
                                                       {"subscription_key", "k1"},
                                                       {"documents", json::array({doc})}}})}}}});
        ASSERT_TRUE(sim);
        dir.write("clients.csv",
                  "client_folder_name,afm,aade_user_id,subscription_key,start_date,output_folder\r\n"
                  "Πελάτης,094014201,u1,k1,01/10/2026,\r\n");
        dir.write("app/state.json", R"({"Πελάτης::RequestDocs": 5})");
        // Installed into the application folder, as the window runs it: the period worker
        // keeps its lock in the folder of the executable.
        exe = install_kivotos(dir / "app");
    }
    fs::path lock() const { return dir / "app" / ".kivotos.lock"; }
    fs::path exe;

    // A computer of the office: its name and start, a lease of 2 seconds, the folder a share.
    RunOptions on(const std::string& computer, const std::string& boot = "boot-1") const {
        RunOptions o;
        o.cwd = dir.path();
        o.env = sim->env();
        o.env["XDG_DATA_HOME"] = (dir / ("xdg-" + computer)).string();
        o.env["KIVOTOS_COMPUTER_NAME"] = computer;
        o.env["KIVOTOS_BOOT_ID"] = boot;
        o.env["KIVOTOS_LOCK_LEASE_SECONDS"] = "2";
        o.env["KIVOTOS_SHARED_FOLDER"] = "1";
        return o;
    }
    RunResult daily(const RunOptions& o) const {
        return run_process({exe.string(), "--download", "--clients", (dir / "clients.csv").string(),
                            "--base-dir", (dir / "app").string(), "--json-events"},
                           o);
    }
    RunResult period(const RunOptions& o) const {
        return run_process(
            {exe.string(), "--period-download", "--clients", (dir / "clients.csv").string(), "--base-dir",
             (dir / "app").string(), "--client", "Πελάτης", "--from", "01/10/2026", "--to", "31/10/2026"},
            o);
    }
    void write_lock(const std::string& line, std::chrono::seconds age) const {
        write_text_file(lock(), line);
        fs::last_write_time(lock(), fs::file_time_type::clock::now() - age);
    }
};

bool has_line(const RunResult& r, const std::string& line) {
    const auto m = r.log_messages();
    return std::find(m.begin(), m.end(), line) != m.end();
}

// PC-A runs: its lock names it and stays fresh however long myDATA takes; PC-B's daily
// and period workers are refused, naming PC-A, and leave its lock alone.
TEST_F(SharedFolder, ARunningComputersLockIsKeptFreshAndRefusesTheOther) {
    auto first = std::async(std::launch::async, [&] { return daily(on("PC-A")); });
    for (int i = 0; i < 200 && !fs::exists(lock()); ++i) std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(fs::exists(lock()));
    const std::string line = read_text_file(lock());
    EXPECT_TRUE(
        std::regex_search(line, std::regex(R"(^pid=\d+ started=\S+ host=PC-A boot=boot-1 \(κατέβασμα)")))
        << line;
    const auto since = line.substr(line.find("started=") + 19, 5);  // HH:MM

    // Turned an hour back, the file's time is refreshed within a tenth of the lease.
    fs::last_write_time(lock(), fs::file_time_type::clock::now() - 1h);
    std::this_thread::sleep_for(600ms);
    EXPECT_LT(fs::file_time_type::clock::now() - fs::last_write_time(lock()), 1s);

    const std::string holder = "Τρέχει ήδη κατέβασμα στον υπολογιστή «PC-A» (από " + since + ").";
    const auto refused = daily(on("PC-B"));
    EXPECT_EQ(refused.status, 2) << refused.out;
    const auto m = refused.log_messages();
    ASSERT_GE(m.size(), 2u);
    EXPECT_EQ(m[m.size() - 2], holder);
    EXPECT_EQ(m.back(),
              "ΑΛΛΟ ΚΑΤΕΒΑΣΜΑ ΤΡΕΧΕΙ ΗΔΗ σε αυτόν τον φάκελο. Περίμενε να τελειώσει και δοκίμασε ξανά.");
    const auto period_refused = period(on("PC-B"));
    EXPECT_EQ(period_refused.status, 0) << period_refused.out;
    EXPECT_TRUE(has_line(period_refused, holder)) << period_refused.out;
    EXPECT_TRUE(has_line(period_refused,
                         "ΣΦΑΛΜΑ: Άλλο κατέβασμα τρέχει ήδη (από το Kivotos ή άλλο παράθυρο). Περίμενε "
                         "να τελειώσει ή ακύρωσέ το πρώτα - μετά ξαναπάτα Κατέβασμα."));
    EXPECT_EQ(read_text_file(lock()), line);

    const auto done = first.get();
    EXPECT_EQ(done.status, 0) << done.out << done.err;
    EXPECT_FALSE(fs::exists(lock()));
}

// A lock PC-A stopped refreshing (a power cut, the network gone) is PC-B's after the
// lease, with a line naming PC-A; one of PC-B's own earlier start is forgotten at once.
TEST_F(SharedFolder, AnUnrefreshedLockIsTakenOverAfterTheLeaseNamingItsComputer) {
    const std::string theirs =
        "pid=1 started=2026-10-05T08:30:00 host=PC-A boot=boot-1 (κατέβασμα παραστατικών)\n";
    write_lock(theirs, 1s);
    EXPECT_EQ(daily(on("PC-B")).status, 2);
    EXPECT_EQ(read_text_file(lock()), theirs);

    write_lock(theirs, 3s);
    const auto taken = daily(on("PC-B"));
    EXPECT_EQ(taken.status, 0) << taken.out;
    const auto m = taken.log_messages();
    EXPECT_TRUE(std::any_of(m.begin(), m.end(), [](const std::string& line) {
        return std::regex_match(line,
                                std::regex("Βρέθηκε ξεχασμένο \\.kivotos\\.lock από τον υπολογιστή «PC-A», "
                                           "χωρίς ανανέωση από .+ - αγνοείται\\."));
    })) << taken.out;
    EXPECT_FALSE(fs::exists(lock()));

    // PC-B restarted: its own lock of before the restart names a process that has ended,
    // whatever runs under that number now (here: init).
    write_lock("pid=1 started=2026-10-05T08:30:00 host=PC-B boot=boot-0 (κατέβασμα παραστατικών)\n", 0s);
    const auto restarted = daily(on("PC-B"));
    EXPECT_EQ(restarted.status, 0) << restarted.out;
    EXPECT_TRUE(
        has_line(restarted, "Βρέθηκε ξεχασμένο .kivotos.lock από τερματισμένη διεργασία - αγνοείται."));
    // An older version's lock (no computer) on a share waits for the lease too.
    write_lock("pid=999999 started=2026-10-05T08:30:00 (κατέβασμα παραστατικών)\n", 0s);
    EXPECT_EQ(daily(on("PC-B")).status, 2);
}

}  // namespace
}  // namespace kivotos::test

// The download worker killed with SIGKILL at random moments over a few hundred
// documents: after every kill the files on disk are whole, and once runs are let finish
// every document is saved exactly once or pending.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <random>
#include <set>

#include <nlohmann/json.hpp>
#include "office/state_store.hpp"

#include "support/process_runner.hpp"
#include "support/sim.hpp"
#include "support/temp_dir.hpp"

namespace kivotos::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int DOCS_PER_CLIENT = 150;
const std::vector<std::string> CLIENTS = {"Ήπειρος Α.Ε", "Θράκη ΙΚΕ"};

// Each client has its own block of 10000 numbers, so MARKs never collide between clients while i
// stays below 10000, and they rise with i. Client 1, document 3 gives 400000000010003.
std::string mark_of(int client, int i) {
    return std::to_string(400000000000000LL + client * 10000 + i);
}
// True for 3, 13, ... 143, which is 15 of a client's 150 documents.
bool fails(int i) {
    return i % 10 == 3;
}  // every tenth link answers 404
// Odd documents fall on 11, 13, 15, 17 or 19 October, even ones on 1 to 9 November: 13 gives
// 2026-10-13 and 8 gives 2026-11-09. Each client thus fills two month folders, and no date is
// before the start date in the CSV.
std::string date_of(int i) {
    return i % 2 ? "2026-10-1" + std::to_string(i % 10) : "2026-11-0" + std::to_string(1 + i % 9);
}

json scenario() {
    json accounts = json::array();
    for (int c = 0; c < static_cast<int>(CLIENTS.size()); ++c) {
        json docs = json::array();
        for (int i = 1; i <= DOCS_PER_CLIENT; ++i) {
            std::string host = fails(i) ? "gone.localhost" : "files.localhost";
            docs.push_back({{"mark", mark_of(c, i)},
                            {"issue_date", date_of(i)},
                            {"issuer_afm", "800000001"},
                            {"url", "http://" + host + ":{port}/inv/" + mark_of(c, i)}});
        }
        accounts.push_back(
            {{"user_id", "u" + std::to_string(c)}, {"subscription_key", "k"}, {"documents", docs}});
    }
    // A page holds 200 documents, so a client's 150 come in one answer. The 2 ms per PDF lengthens
    // the saving phase, where the kills should land.
    return {{"routes", json::array({{{"host", "files.localhost"},
                                     {"path_prefix", "/inv/"},
                                     {"pdf_text", "ΑΦΜ 094000001"},
                                     {"delay_ms", 2}}})},
            {"mydata", {{"page_size", 200}, {"accounts", accounts}}}};
}

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Checks both ends of the file: the header at position 0, and after the last %%EOF (5 characters)
// nothing but spaces and line ends. A file cut off before its trailer fails, and so does an empty
// one.
bool whole_pdf(const std::string& bytes) {
    if (bytes.rfind("%PDF-", 0) != 0) return false;
    auto end = bytes.rfind("%%EOF");
    return end != std::string::npos && bytes.find_first_not_of(" \r\n", end + 5) == std::string::npos;
}

class KillSafety : public ::testing::Test {
protected:
    void SetUp() override {
        sim = Sim::start(scenario());
        ASSERT_TRUE(sim);
        std::string csv = "client_folder_name,afm,aade_user_id,subscription_key,start_date,output_folder\r\n";
        // The user id must match the account at the same index in scenario(), or the worker would
        // ask for an account the simulator does not have.
        for (std::size_t c = 0; c < CLIENTS.size(); ++c)
            csv += CLIENTS[c] + ",094000001,u" + std::to_string(c) + ",k,01/10/2026,\r\n";
        dir.write("clients.csv", csv);
    }

    RunResult run(std::chrono::milliseconds kill_after) {
        RunOptions options;
        options.cwd = dir.path();
        options.env = sim->env();
        options.env["XDG_DATA_HOME"] = (dir / "xdg").string();
        // The timeout is the kill: a run still going at this moment is ended, and timed_out tells
        // the test so.
        options.timeout = kill_after;
        return run_process({kivotos_bin().string(), "--download", "--clients", (dir / "clients.csv").string(),
                            "--base-dir", (dir / "app").string(), "--json-events"},
                           options);
    }

    // MARK -> the PDF files holding it, over every client's month folders.
    std::map<std::string, std::vector<fs::path>> check_files() {
        // Keyed by file name without extension, so a MARK saved into two folders shows up as one
        // key with two paths.
        std::map<std::string, std::vector<fs::path>> found;
        // A run killed very early may not have created the folder yet, and the directory iterator
        // would throw on a missing one.
        if (!fs::exists(dir / "app")) return found;
        for (auto& f : fs::recursive_directory_iterator(dir / "app")) {
            if (!f.is_regular_file()) continue;
            const std::string fname = f.path().filename().string();
            // Work files never end in ".pdf": every file that does is a whole PDF.
            if (fname.size() < 4 || fname.compare(fname.size() - 4, 4, ".pdf") != 0) continue;
            // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
            // value.
            EXPECT_TRUE(whole_pdf(read_all(f.path()))) << f.path();
            found[f.path().stem().string()].push_back(f.path());
        }
        return found;
    }

    // The state as every reader sees it: state.json with what a killed run left in its
    // journal.
    json check_state() {
        auto state = office::load_state(dir / "app" / "state.json");
        EXPECT_TRUE(state.ok()) << state.error();
        // On an error the failure is already recorded, and the empty object lets the callers'
        // lookups fall back to their defaults.
        return state ? json::parse(state->dump()) : json::object();
    }

    std::unique_ptr<Sim> sim;
    TempDir dir{"kill"};
};

TEST_F(KillSafety, KilledAtRandomMomentsNothingIsLostOrDuplicated) {
    // A fixed seed repeats the same delays with the same standard library. What each kill
    // interrupts still depends on the machine's speed.
    std::mt19937 rng(20261214);
    std::uniform_int_distribution<int> moment(40, 3500);
    int killed = 0, mid_work = 0;
    // 2 x (150 - 15) = 270 documents can be saved. Fewer than that on disk means the kill came
    // before the work was complete.
    const std::size_t all_good = CLIENTS.size() * (DOCS_PER_CLIENT - DOCS_PER_CLIENT / 10);
    std::map<std::string, long long> marks;
    for (int k = 0; k < 8; ++k) {
        auto r = run(std::chrono::milliseconds(moment(rng)));
        killed += r.timed_out;
        const std::size_t saved = check_files().size();
        mid_work += r.timed_out && saved > 0 && saved < all_good;
        // What a run saved stays saved however the next one ends.
        const json state = check_state();
        for (const auto& client : CLIENTS) {
            // The key is absent until a first MARK is saved. Zero then matches the zero that
            // marks[client] starts from.
            const long long mark = state.value(client + "::RequestDocs", 0LL);
            EXPECT_GE(mark, marks[client]) << client << " after run " << k;
            marks[client] = mark;
        }
    }
    // These two checks guard the test itself: on a machine where runs end too soon, or kills land
    // before any save, the other checks would prove little.
    EXPECT_GE(killed, 4) << "the runs ended before they could be killed";
    EXPECT_GE(mid_work, 2) << "no kill landed while documents were being saved";

    // Let two runs finish: the first completes the work, the second finds it all done.
    for (int k = 0; k < 2; ++k) {
        // A limit far above the kill delays, there only to stop a worker that hangs.
        auto r = run(std::chrono::milliseconds(60000));
        ASSERT_FALSE(r.timed_out);
        ASSERT_EQ(r.status, 0) << r.err;
    }

    auto files = check_files();
    json state = check_state();
    EXPECT_FALSE(fs::exists(dir / "app" / "state.json.journal")) << "a finished run leaves state.json whole";
    for (std::size_t c = 0; c < CLIENTS.size(); ++c) {
        const json pending = state.value(CLIENTS[c] + "::pending", json::object());
        for (int i = 1; i <= DOCS_PER_CLIENT; ++i) {
            const std::string mark = mark_of(static_cast<int>(c), i);
            const auto it = files.find(mark);
            const std::size_t copies = it == files.end() ? 0 : it->second.size();
            // A failing link must leave no file, but its MARK has to be in the pending map, since
            // the saved MARK has moved past it.
            if (fails(i)) {
                EXPECT_EQ(copies, 0u) << mark;
                EXPECT_TRUE(pending.contains(mark)) << mark << " lost";
            } else {
                EXPECT_EQ(copies, 1u) << mark;
                EXPECT_FALSE(pending.contains(mark)) << mark;
                if (copies == 1) {
                    // The folder is the issue month, the first seven characters of the date:
                    // 2026-10-13 belongs in 2026-10.
                    EXPECT_EQ(it->second[0].parent_path().filename().string(), date_of(i).substr(0, 7));
                }
            }
        }
        // The saved MARK is that of document 150, for client 1 400000000010150, although 15
        // documents of each client are still pending.
        EXPECT_EQ(state.value(CLIENTS[c] + "::RequestDocs", json(0)),
                  std::stoll(mark_of(static_cast<int>(c), DOCS_PER_CLIENT)));
    }
}

}  // namespace
}  // namespace kivotos::test

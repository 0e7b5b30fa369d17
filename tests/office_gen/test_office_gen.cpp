// The generated office: the same seed gives the same office, and the worker's daily run
// against kivotos-sim files every document of a working provider as that client's PDF.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "office/registry.hpp"
#include "office/state_store.hpp"
#include "office_gen.hpp"
#include "platform/platform.hpp"
#include "support/process_runner.hpp"
#include "support/sim.hpp"
#include "support/temp_dir.hpp"

namespace kivotos::office {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using test::TempDir;

// Only the seed varies between calls. The date is fixed rather than taken from the clock, so a run
// on another day gives the same office.
OfficeShape small_office(std::uint64_t seed) {
    OfficeShape shape;
    shape.clients = 3;
    shape.new_docs = 12;
    shape.history_months = 3;
    shape.history_pdfs = 4;
    shape.pending_per_client = 2;
    shape.seed = seed;
    shape.today = "2026-11-20";
    return shape;
}

std::string file_text(const fs::path& path) {
    return test::read_text_file(path);
}

TEST(Office, TheSameSeedGivesTheSameOffice) {
    TempDir dir("office");
    const Office a = generate_office(dir / "a", small_office(7));
    const Office b = generate_office(dir / "b", small_office(7));
    const Office c = generate_office(dir / "c", small_office(8));
    // Seeds 7 and 7 must agree and 7 and 8 must differ; without the second check a generator that
    // ignores its seed would pass.
    EXPECT_EQ(a.scenario, b.scenario);
    EXPECT_NE(a.scenario, c.scenario);
    for (const char* file : {"clients.csv", "state.json"})
        EXPECT_EQ(file_text(dir / "a" / file), file_text(dir / "b" / file));
    const fs::path index = office::client_dir_of(dir / "a", a.names[0]) / platform::to_path("ΕΥΡΕΤΗΡΙΟ.csv");
    EXPECT_EQ(file_text(index),
              file_text(office::client_dir_of(dir / "b", b.names[0]) / platform::to_path("ΕΥΡΕΤΗΡΙΟ.csv")));

    // 3 clients with 3 months of 4 PDFs make 36; below, 3 clients with 12 new documents also make
    // 36.
    EXPECT_EQ(a.history_pdfs, 3 * 3 * 4);
    EXPECT_EQ(a.new_documents, 3 * 12);
    const auto records = office::load_clients(dir / "a" / "clients.csv");
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 3u);
    for (const auto& r : *records) EXPECT_TRUE(office::valid_afm(r.afm)) << r.afm;
    // Each account needs its own user id, or the simulator could not tell whose documents are
    // asked for.
    EXPECT_NE((*records)[0].aade_user_id, (*records)[1].aade_user_id);
    const auto state = office::load_state(dir / "a" / "state.json");
    ASSERT_TRUE(state);
    EXPECT_EQ(office::pending_count(*state, a.names[0]), 2u);
    EXPECT_GT(office::saved_mark(*state, a.names[0]), 0);
}

// Runs the real program as a separate process against the simulator, then compares the folders and
// the saved state with the scenario the office was generated with.
TEST(Office, TheDailyRunFilesEachClientsDocumentsAndKeepsTheFailingSharesPending) {
    TempDir dir("office-run");
    const Office office = generate_office(dir / "app", small_office(3));
    auto sim = test::Sim::start(office.scenario);
    ASSERT_TRUE(sim);
    test::RunOptions options;
    options.env = sim->env();
    // Points the program's user data into the temporary folder, so that the run stays out of the
    // real one.
    options.env["XDG_DATA_HOME"] = (dir / "xdg").string();
    const auto r = test::run_process(
        {test::kivotos_bin().string(), "--download", "--clients", (dir / "app" / "clients.csv").string(),
         "--base-dir", (dir / "app").string(), "--skip-pending"},
        options);
    ASSERT_EQ(r.status, 0) << r.err;

    const auto state = office::load_state(dir / "app" / "state.json");
    ASSERT_TRUE(state);
    int saved = 0, pending = 0;
    const auto& accounts = office.scenario["mydata"]["accounts"];
    // Names and scenario accounts are paired by index, so the generator has to list both in the
    // same order.
    for (std::size_t c = 0; c < office.names.size(); ++c) {
        const fs::path client = office::client_dir_of(dir / "app", office.names[c]);
        std::set<std::string> pending_marks;
        for (const auto& item : office::read_pending(*state, office.names[c]))
            pending_marks.insert(item.mark);
        for (const auto& doc : accounts[c]["documents"]) {
            const std::string mark = doc["mark"];
            const bool failing = doc["url"].get<std::string>().find(FAILING_HOST) != std::string::npos;
            // The month folder is the first seven characters of the issue date: "2026-11-20" gives
            // "2026-11".
            const fs::path pdf = client / doc["issue_date"].get<std::string>().substr(0, 7) / (mark + ".pdf");
            SCOPED_TRACE(mark + " " + doc["url"].get<std::string>());
            // A PDF is filed only when it names the client's own ΑΦΜ (the download's check).
            EXPECT_EQ(fs::exists(pdf), !failing);
            // Together with the check above, a document is either filed or pending, never both and
            // never neither.
            EXPECT_EQ(pending_marks.count(mark) == 1, failing);
            saved += !failing;
            pending += failing;
        }
    }
    // Both kinds must have occurred. If the seed gave no failing document, the loop would pass
    // without having tested the pending side.
    EXPECT_GT(saved, 0);
    EXPECT_GT(pending, 0);
}

}  // namespace
}  // namespace kivotos::office

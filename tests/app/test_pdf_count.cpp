// The recount that lists only changed month folders gives exactly the full count.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "app/pdf_count.hpp"
#include "support/temp_dir.hpp"

namespace kivotos::app {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

void touch(const fs::path& file, fs::file_time_type when) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "%PDF";
    fs::last_write_time(file, when);
}

void expect_same(const CountTriple& recounted, const CountTriple& full) {
    EXPECT_EQ(recounted.total, full.total);
    EXPECT_EQ(recounted.today, full.today);
    EXPECT_EQ(recounted.folders, full.folders);
}

// A client folder whose month folders were last changed two days ago.
struct ClientFolder {
    kivotos::test::TempDir dir;
    fs::path client = dir / "client";
    fs::file_time_type real_now = fs::file_time_type::clock::now();
    fs::file_time_type midnight = local_midnight(std::chrono::system_clock::now());
    ClientFolder() {
        touch(client / "2026-05" / "1.pdf", midnight - 30h);
        touch(client / "2026-05" / "2.pdf", midnight + 1h);
        touch(client / "2026-05" / "3.pdf", midnight + 25h);  // a time ahead: today tomorrow too
        touch(client / "2026-06" / "4.pdf", midnight - 1min);
        touch(client / "2026-06" / "5.pdf", midnight);
        touch(client / "2026-06" / "notes.txt", midnight);
        touch(client / "Σαρώσεις" / "6.pdf", midnight - 50h);
        touch(client / "top.pdf", midnight);
        touch(client / "2026-06" / "deeper" / "7.pdf", midnight);
        fs::create_directories(client / "2026-07");
        for (const char* month : {"2026-05", "2026-06", "Σαρώσεις", "2026-07"})
            fs::last_write_time(client / month, real_now - 48h);
    }
};

TEST(Recount, EqualsTheFullCountAfterAddsRemovalsRenamesAndADayChange) {
    ClientFolder f;
    const fs::path& c = f.client;
    // Counted ten minutes after every change, so each listing is settled.
    const auto later = f.real_now + 10min;
    struct Step {
        const char* what;
        std::function<void()> change;
        long listed;
    } const steps[] = {
        {"nothing changed", [] {}, 0},
        {"a PDF added", [&] { touch(c / "2026-05" / "8.pdf", f.midnight + 2h); }, 1},
        {"a PDF removed", [&] { fs::remove(c / "2026-06" / "4.pdf"); }, 1},
        {"renamed away from .pdf and to .pdf",
         [&] {
             fs::rename(c / "2026-06" / "5.pdf", c / "2026-06" / "5.txt");
             fs::rename(c / "Σαρώσεις" / "6.pdf", c / "Σαρώσεις" / "6.PDF");
             fs::rename(c / "2026-06" / "notes.txt", c / "2026-06" / "notes.pdf");
         },
         2},
        {"a month folder renamed", [&] { fs::rename(c / "2026-05", c / "2026-08"); }, 1},
        {"a month folder added and one removed",
         [&] {
             touch(c / "2026-09" / "9.pdf", f.midnight - 1h);
             fs::remove_all(c / "2026-07");
         },
         1},
        {"a PDF moved between months", [&] { fs::rename(c / "2026-08" / "8.pdf", c / "2026-09" / "8.pdf"); },
         2},
        {"a PDF left in the client folder itself", [&] { touch(c / "top2.pdf", f.midnight); }, 0},
    };
    ClientSeen seen = recount_client_folder(c, {}, later);
    expect_same(triple_of(seen, f.midnight), count_client_folder(c, f.midnight));
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        CountWork work;
        seen = recount_client_folder(c, seen, later, &work);
        EXPECT_EQ(work.folders_listed, step.listed);
        expect_same(triple_of(seen, f.midnight), count_client_folder(c, f.midnight));
    }

    // The next day: today's count comes from the times already known, nothing is listed.
    const auto tomorrow = f.midnight + 24h;
    CountWork work;
    seen = recount_client_folder(c, seen, later + 24h, &work);
    EXPECT_EQ(work.folders_listed, 0);
    const CountTriple next_day = triple_of(seen, tomorrow);
    expect_same(next_day, count_client_folder(c, tomorrow));
    EXPECT_EQ(next_day.today, 1);
    EXPECT_GT(triple_of(seen, f.midnight).today, next_day.today);

    // A client folder that disappears counts nothing.
    fs::remove_all(c);
    seen = recount_client_folder(c, seen, later);
    expect_same(triple_of(seen, f.midnight), CountTriple{});
}

TEST(Recount, AFolderListedSoonAfterItsTimeIsListedAgain) {
    ClientFolder f;
    const fs::path month = f.client / "2026-06";
    // Changed just now and counted at once: within the margin, so not yet trusted.
    touch(month / "10.pdf", f.midnight);
    const auto changed = fs::last_write_time(month);
    ClientSeen seen = recount_client_folder(f.client, {}, f.real_now);
    EXPECT_FALSE(seen.at("2026-06").settled);
    EXPECT_TRUE(seen.at("2026-05").settled);

    // A second change within the same tick of the folder's clock leaves its time as it was.
    touch(month / "11.pdf", f.midnight);
    fs::last_write_time(month, changed);
    CountWork work;
    seen = recount_client_folder(f.client, seen, f.real_now + 10min, &work);
    EXPECT_EQ(work.folders_listed, 1);
    EXPECT_EQ(work.folders_reused, 3);
    expect_same(triple_of(seen, f.midnight), count_client_folder(f.client, f.midnight));
    EXPECT_EQ(seen.at("2026-06").pdfs(), 4);

    // A folder time ahead of the count's clock (a file server's clock running fast) never
    // makes the folder trusted.
    fs::last_write_time(month, f.real_now + 1h);
    seen = recount_client_folder(f.client, seen, f.real_now + 10min);
    EXPECT_FALSE(seen.at("2026-06").settled);
}

}  // namespace
}  // namespace kivotos::app

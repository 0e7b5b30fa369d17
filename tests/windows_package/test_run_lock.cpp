// Under Wine, a second download worker started while the first holds the run lock ends
// with status 2 and leaves the first one's work alone.
#include <future>
#include <thread>

#include "support/temp_dir.hpp"
#include "windows_package/package_checks.hpp"

namespace kivotos::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST_F(WindowsPackage, SecondWorkerEndsWithStatus2WhileTheRunLockIsHeld) {
    // myDATA answers the first worker slowly, so it holds the lock for a while.
    const std::string empty_page =
        R"(<?xml version="1.0" encoding="utf-8"?>)"
        R"(<RequestedDoc xmlns="http://www.aade.gr/myDATA/invoice/v1.0"></RequestedDoc>)";
    sim = Sim::start({{"routes", json::array({{{"host", SIM_MYDATA_HOST},
                                               {"path", "/myDATA/RequestDocs"},
                                               {"delay_ms", 8000},
                                               {"headers", {{"Content-Type", "application/xml"}}},
                                               {"body", empty_page}}})}});
    ASSERT_TRUE(sim);
    const fs::path base = fresh_folder("Κλείδωμα εκτέλεσης");
    write_clients(base / "clients.csv",
                  {{"Αργυρίου Νίκος", "094000033", "uc", "plain-key", dmy_days_ago(10), ""}});
    const std::vector<std::string> args = {"--download", "--clients", windows_path(base / "clients.csv"),
                                           "--base-dir", windows_path(base)};

    auto first = std::async(std::launch::async, [&] { return run_program(args, std::chrono::minutes(3)); });
    const fs::path lock = base / ".kivotos.lock";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(lock) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(fs::exists(lock)) << "the first worker never took the run lock";
    const std::string holder = read_text_file(lock);

    auto second = run_program(args, std::chrono::minutes(2));
    EXPECT_EQ(second.status, 2) << second.out << second.err;
    EXPECT_EQ(read_text_file(lock), holder) << "the second worker touched the first one's lock";

    auto done = first.get();
    EXPECT_EQ(done.status, 0) << done.out << done.err;
    EXPECT_FALSE(fs::exists(lock)) << "the first worker left its lock behind";
}

}  // namespace
}  // namespace kivotos::test

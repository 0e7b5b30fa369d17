// Under Wine, the Windows build's reader with a registry or state that opens but whose
// read fails (the Linux stand-in seen through Wine): the worker ends with status 1 and
// names the file, as for an unreadable registry, and writes nothing.
#include "support/failing_read.hpp"
#include "windows_package/package_checks.hpp"

namespace kivotos::test {
namespace {

namespace fs = std::filesystem;

TEST_F(WindowsPackage, DailyWorkerEndsWithStatusOneOnAFileWhoseReadFails) {
    for (const std::string failing : {"clients.csv", "state.json"}) {
        SCOPED_TRACE(failing);
        const fs::path base = fresh_folder("Ανάγνωση που αποτυγχάνει " + failing);
        if (failing != "clients.csv")
            write_clients(base / "clients.csv", {{"Αργυρίου Νίκος", "094000033", "uc", "plain-key", "", ""}});
        const fs::path file = make_failing_read_file(base / failing);
        auto r = run_program(
            {"--download", "--clients", windows_path(base / "clients.csv"), "--base-dir", windows_path(base)},
            std::chrono::minutes(2));
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_NE((r.out + r.err).find(windows_path(file) + ": "), std::string::npos) << r.out << r.err;
        EXPECT_TRUE(is_failing_read_file(file));
        std::vector<std::string> written;
        for (const auto& e : fs::recursive_directory_iterator(base))
            if (e.path() != file && e.path().filename() != "clients.csv")
                written.push_back(e.path().filename().string());
        EXPECT_TRUE(written.empty()) << ::testing::PrintToString(written);
    }
}

}  // namespace
}  // namespace kivotos::test

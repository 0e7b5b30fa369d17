// Unit tests of the Unicode and character-set work, built with the package, run under
// Wine beside the package's libraries: the trimmed ICU data must still answer them.
#include <cstdlib>

#include "windows_package/package_checks.hpp"

namespace kivotos::test {
namespace {

namespace fs = std::filesystem;

TEST_F(WindowsPackage, UnicodeUnitTestsPassWithThePackagedIcu) {
    const char* built = std::getenv("KIVOTOS_WINDOWS_UNIT_TESTS");
    ASSERT_TRUE(built && *built) << "KIVOTOS_WINDOWS_UNIT_TESTS is not set";
    // Beside the package's DLLs, in a copy of the program folder, so the package stays as shipped.
    const fs::path folder = fresh_folder("Έλεγχοι μονάδων");
    fs::copy(program_dir(), folder, fs::copy_options::recursive);
    const fs::path exe = folder / fs::path(built).filename();
    fs::copy_file(built, exe);
    RunOptions options;
    options.timeout = std::chrono::minutes(5);
    options.cwd = folder;
    auto r = wine().run(exe, {"--gtest_brief=1"}, options);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[  PASSED  ]"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace kivotos::test

#include <gtest/gtest.h>

#include "platform/platform.hpp"
#include "win32_helpers.hpp"

namespace kivotos::platform {
namespace {

TEST(ThisComputer, NameAndStartOfThisWindows) {
    EXPECT_FALSE(computer_name().empty());
    const std::string boot = boot_id();
    ASSERT_FALSE(boot.empty());
    for (char c : boot) EXPECT_TRUE(c >= '0' && c <= '9') << boot;
    // Worked out again, it names the same start; two minutes apart is another one.
    EXPECT_TRUE(same_boot(boot_id(), boot));
    const long long seconds = std::stoll(boot);
    EXPECT_TRUE(same_boot(boot, std::to_string(seconds + 90)));
    EXPECT_FALSE(same_boot(boot, std::to_string(seconds + 200)));
    EXPECT_FALSE(same_boot(boot, ""));
    EXPECT_TRUE(same_boot("another-id", "another-id"));
}

TEST(ThisComputer, SharesAreNetworkFoldersLocalOnesAreNot) {
    EXPECT_EQ(on_network_file_system(temp_dir()), false);
    EXPECT_EQ(on_network_file_system(L"\\\\server\\share\\Kivotos"), true);
    EXPECT_EQ(on_network_file_system(L"\\\\?\\UNC\\server\\share\\Kivotos"), true);
}

}  // namespace
}  // namespace kivotos::platform

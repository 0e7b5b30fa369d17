#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>

#include "platform/platform.hpp"
#include "support/temp_dir.hpp"

namespace kivotos::platform {
namespace {

TEST(ThisComputer, NameAndStartAreTheSystemsOwn) {
    char name[HOST_NAME_MAX + 1] = {};
    ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
    EXPECT_EQ(computer_name(), name);
    const std::string boot = boot_id();
    EXPECT_FALSE(boot.empty());
    EXPECT_EQ(boot_id(), boot);  // the same until the next start
    EXPECT_TRUE(same_boot(boot, boot));
    EXPECT_FALSE(same_boot(boot, boot + "x"));
    EXPECT_FALSE(same_boot("", ""));  // a start that cannot be read is nobody's
}

TEST(ThisComputer, LocalFoldersAreNoNetworkFileSystem) {
    test::TempDir dir;
    // The kernel's own folders are never shared; the test machine's temporary folder
    // is a local disk's.
    EXPECT_EQ(on_network_file_system("/proc"), false);
    EXPECT_EQ(on_network_file_system(dir.path()), false);
    EXPECT_FALSE(on_network_file_system(dir / "missing").has_value());
}

}  // namespace
}  // namespace kivotos::platform

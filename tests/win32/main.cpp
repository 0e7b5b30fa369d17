// The test program doubles as the helper processes that the tests start.
#include <gtest/gtest.h>

#include "win32_helpers.hpp"

int main(int argc, char** argv) {
    int child = kivotos::test_win32::run_child_mode(argc, argv);
    if (child >= 0) return child;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

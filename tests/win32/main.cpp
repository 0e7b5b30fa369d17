// The test program doubles as the helper processes that the tests start.
#include <gtest/gtest.h>

#include <string>

#include "win32_helpers.hpp"

namespace {

// A test that hangs ends the program, naming the test, rather than holding ctest until
// its own limit: under Wine a test once spun for minutes. The tests take well under a
// second; their own waits are at most 20 s.
constexpr ULONGLONG TEST_TIME_LIMIT_MS = 120 * 1000;

CRITICAL_SECTION running_lock;
std::string running_test;  // empty between tests
ULONGLONG running_since = 0;

DWORD WINAPI end_a_test_that_hangs(void*) {
    for (;;) {
        Sleep(1000);
        EnterCriticalSection(&running_lock);
        const bool over = !running_test.empty() && GetTickCount64() - running_since > TEST_TIME_LIMIT_MS;
        const std::string name = running_test;
        LeaveCriticalSection(&running_lock);
        if (!over) continue;
        // Straight to the handle: the hung thread may hold the C runtime's stream lock.
        const std::string text = "\nTIMEOUT: " + name + " ran for more than " +
                                 std::to_string(TEST_TIME_LIMIT_MS / 1000) +
                                 " s; the test program is ended.\n";
        DWORD put = 0;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()), &put,
                  nullptr);
        TerminateProcess(GetCurrentProcess(), 1);
    }
}

class TestTimeLimit : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& test) override {
        mark(std::string(test.test_suite_name()) + "." + test.name());
    }
    void OnTestEnd(const ::testing::TestInfo&) override { mark({}); }

    static void mark(std::string name) {
        EnterCriticalSection(&running_lock);
        running_test = std::move(name);
        running_since = GetTickCount64();
        LeaveCriticalSection(&running_lock);
    }
};

}  // namespace

int main(int argc, char** argv) {
    int child = kivotos::test_win32::run_child_mode(argc, argv);
    if (child >= 0) return child;
    ::testing::InitGoogleTest(&argc, argv);
    InitializeCriticalSection(&running_lock);
    ::testing::UnitTest::GetInstance()->listeners().Append(new TestTimeLimit);
    CloseHandle(CreateThread(nullptr, 0, end_a_test_that_hangs, nullptr, 0, nullptr));
    return RUN_ALL_TESTS();
}

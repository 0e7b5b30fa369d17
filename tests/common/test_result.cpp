#include <gtest/gtest.h>

#include <string>
#include <system_error>

#include "common/result.hpp"

namespace kivotos {
namespace {

// Success is told by the form, never by the value or the error text: a value that reads
// as false and a failure without a text are the cases a shortcut would get wrong.
TEST(Result, SuccessAndFailureAreToldByTheirFormAlone) {
    const Result<int> zero(0);
    EXPECT_TRUE(zero.ok());
    EXPECT_EQ(*zero, 0);
    const Result<std::string> empty(std::string{});
    EXPECT_TRUE(empty);
    EXPECT_EQ(empty.value(), "");
    const auto failed = Result<int>::failure("no such file");
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.error(), "no such file");

    const Result<void> done;
    EXPECT_TRUE(done.ok());
    EXPECT_EQ(done.error(), "");
    const auto refused = Result<void>::failure("disk full");
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "disk full");
    EXPECT_FALSE(Result<void>::failure(""));
    EXPECT_FALSE(Result<std::string>::failure(""));
}

// A failure that came from the system keeps its code for a caller that reports the
// cause; others have none, and success has none.
TEST(Result, AFailureFromTheSystemKeepsItsCode) {
    EXPECT_FALSE(Result<void>{}.code());
    EXPECT_FALSE(Result<void>::failure("no writer").code());
    const auto full =
        Result<void>::failure("No space left on device", std::make_error_code(std::errc::no_space_on_device));
    EXPECT_EQ(full.code(), std::errc::no_space_on_device);
    EXPECT_EQ(full.error(), "No space left on device");

    EXPECT_FALSE(Result<int>(1).code());
    EXPECT_FALSE(Result<int>::failure("not a number").code());
    const auto unread =
        Result<std::string>::failure("Input/output error", std::make_error_code(std::errc::io_error));
    EXPECT_FALSE(unread);
    EXPECT_EQ(unread.code(), std::errc::io_error);
}

}  // namespace
}  // namespace kivotos

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "common/error_text.hpp"
#include "platform/platform.hpp"

namespace kivotos {
namespace {

namespace fs = std::filesystem;

// What a person reads of a caught error: the paths and the system's cause, never the C++
// library's own wording ("filesystem error: ...", in the ANSI code page on Windows).
TEST(ExceptionText, NamesThePathsAndTheSystemsCause) {
    const auto denied = std::make_error_code(std::errc::permission_denied);
    const std::string cause = std::strerror(EACCES);
    const fs::path greek = platform::to_path("/δεδομένα/Γεωργίου Ελένη/2026-01");
    const fs::path other = platform::to_path("/δεδομένα/Νέο όνομα");
    struct Case {
        const char* name;
        std::exception_ptr error;
        std::string expected;
    } cases[] = {
        {"one path", std::make_exception_ptr(fs::filesystem_error("cannot create", greek, denied)),
         "/δεδομένα/Γεωργίου Ελένη/2026-01: " + cause},
        {"two paths", std::make_exception_ptr(fs::filesystem_error("cannot rename", greek, other, denied)),
         "/δεδομένα/Γεωργίου Ελένη/2026-01 → /δεδομένα/Νέο όνομα: " + cause},
        {"no path", std::make_exception_ptr(fs::filesystem_error("cannot list", denied)), cause},
        {"system error", std::make_exception_ptr(std::system_error(denied, "cannot lock")), cause},
        {"other", std::make_exception_ptr(std::runtime_error("the browser did not answer")),
         "the browser did not answer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            std::rethrow_exception(c.error);
        } catch (const std::exception& e) {
            EXPECT_EQ(exception_text(e), c.expected);
        }
    }
}

// The platform's text of a code: the C library's, whichever category names it, and
// without a final full stop (it stands inside a sentence).
TEST(SystemErrorText, IsTheSystemsTextWithoutAFinalStop) {
    EXPECT_EQ(platform::system_error_text(std::error_code(EACCES, std::generic_category())),
              std::strerror(EACCES));
    EXPECT_EQ(platform::system_error_text(std::error_code(ENOSPC, std::system_category())),
              std::strerror(ENOSPC));
    struct Stopped : std::error_category {
        const char* name() const noexcept override { return "stopped"; }
        std::string message(int) const override { return "The parameter is incorrect."; }
    } stopped;
    EXPECT_EQ(platform::system_error_text(std::error_code(87, stopped)), "The parameter is incorrect");
}

}  // namespace
}  // namespace kivotos

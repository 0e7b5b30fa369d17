// The workbook link rule against the workbook writer itself: a link the rule lets
// through is written as a hyperlink without a word on standard error (the window
// would show it in its log), and a web link it refuses for its length only is one the
// writer refuses too.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "download_invoices/workbook_links.hpp"
#include "platform/platform.hpp"

namespace {

// Standard error goes to a scratch file while the writer runs.
class CapturedStderr {
public:
    CapturedStderr() {
        char name[] = "/tmp/fuzz_links_stderr_XXXXXX";
        file_ = mkstemp(name);
        if (file_ < 0) std::abort();
        unlink(name);
    }
    void start() {
        std::fflush(stderr);
        if (ftruncate(file_, 0) != 0) std::abort();
        saved_ = dup(2);
        dup2(file_, 2);
    }
    // What was written since start().
    off_t stop() {
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        struct stat st {};
        fstat(file_, &st);
        return st.st_size;
    }

private:
    int file_ = -1;
    int saved_ = -1;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The writer takes a C string.
    const std::string url(reinterpret_cast<const char*>(data),
                          strnlen(reinterpret_cast<const char*>(data), size));
    using namespace kivotos::download;
    const bool allowed = hyperlink_allowed(url);
    const bool refused_for_length_only =
        kivotos::platform::is_web_link(url) && url.find("internal:") == std::string::npos &&
        url.find("external:") == std::string::npos && hyperlink_length(url) > MAX_HYPERLINK_LENGTH;
    if (!allowed && !refused_for_length_only) return 0;

    static CapturedStderr captured;
    lxw_workbook* book = workbook_new("/tmp/fuzz_links_never_written.xlsx");
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    captured.start();
    const lxw_error err = worksheet_write_url(sheet, 0, 0, url.c_str(), nullptr);
    const off_t said = captured.stop();
    lxw_workbook_free(book);

    if (allowed && (err != LXW_NO_ERROR || said != 0)) __builtin_trap();
    if (refused_for_length_only && err == LXW_NO_ERROR) __builtin_trap();
    return 0;
}

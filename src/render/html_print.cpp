#include "render/html_print.hpp"

#include "cdp/browser_discovery.hpp"
#include "common/error_text.hpp"
#include "common/output.hpp"
#include "net/safe_url.hpp"

namespace kivotos::render {

pdf::RenderResult print_html_page(const pdf::BrowserAccess& browser, std::string_view html, std::string& pdf_bytes,
                                  std::chrono::milliseconds limit, std::string_view mark) {
    const std::string m(mark);
    cdp::Browser* b = nullptr;
    try {
        b = &browser();
    } catch (const std::exception& e) {
        log("    " + std::string(pdf::DRIVER_NAME) + "/Edge not available (" + e.what() +
            "). Install with: " + cdp::browser_install_hint() + ". No PDF made for mark " + m + ".");
        return pdf::RenderResult::failed;
    }
    std::unique_ptr<cdp::Page> page;
    pdf::RenderResult result = pdf::RenderResult::failed;
    try {
        page = b->new_page();
        page->isolate();
        page->set_content(html, limit);
        pdf_bytes = page->print_to_pdf_data(limit);
        result = pdf::RenderResult::saved;
    } catch (const std::exception& e) {
        if (pdf::is_crash_text(e.what())) {
            result = pdf::RenderResult::crashed;
        } else {
            log("    Failed to print the PDF for mark " + m + ": " + pdf::safe_err(exception_text(e)) + ".");
        }
    }
    if (page) page->close();
    if (result != pdf::RenderResult::crashed) b->prepare_next_page();
    return result;
}

}  // namespace kivotos::render

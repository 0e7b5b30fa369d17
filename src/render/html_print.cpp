#include "render/html_print.hpp"

#include "cdp/browser_discovery.hpp"
#include "common/error_text.hpp"
#include "common/output.hpp"
#include "net/safe_url.hpp"

namespace kivotos::render {

render::RenderResult print_html_page(const render::BrowserAccess& browser, std::string_view html,
                                     std::string& pdf_bytes, std::chrono::milliseconds limit,
                                     std::string_view mark) {
    const std::string m(mark);
    cdp::Browser* b = nullptr;
    try {
        b = &browser();
    } catch (const std::exception& e) {
        log(LineKind::err, "    " + std::string(render::DRIVER_NAME) + "/Edge not available (" + e.what() +
                               "). Install with: " + cdp::browser_install_hint() + ". No PDF made for mark " +
                               m + ".");
        return render::RenderResult::failed;
    }
    std::unique_ptr<cdp::Page> page;
    render::RenderResult result = render::RenderResult::failed;
    try {
        page = b->new_page();
        page->isolate();
        page->set_content(html, limit);
        pdf_bytes = page->print_to_pdf_data(limit);
        result = render::RenderResult::saved;
    } catch (const std::exception& e) {
        if (render::is_crash_text(e.what())) {
            result = render::RenderResult::crashed;
        } else {
            log(LineKind::err,
                "    Failed to print the PDF for mark " + m + ": " + net::safe_err(exception_text(e)) + ".");
        }
    }
    if (page) page->close();
    if (result != render::RenderResult::crashed) b->prepare_next_page();
    return result;
}

}  // namespace kivotos::render

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <climits>
#include <memory>
#include <mutex>

#include "download_invoices/pdf/pdf_check.hpp"

namespace kivotos::pdf {
namespace {

// The worker's error output reaches the window with its log lines; malformed PDFs
// would fill it with the extractor's complaints.
void silence(const std::string&, void*) {}

void silence_poppler_once() {
    static std::once_flag once;
    std::call_once(once, [] { poppler::set_debug_error_function(silence, nullptr); });
}

}  // namespace

std::optional<std::string> pdf_text(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
    silence_poppler_once();
    try {
        // The document reads the bytes in place; they outlive it here.
        std::unique_ptr<poppler::document> doc(
            poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
        if (!doc || doc->is_locked()) return std::nullopt;
        std::string text;
        const int pages = doc->pages();
        for (int i = 0; i < pages; ++i) {
            if (i > 0) text += ' ';
            std::unique_ptr<poppler::page> page(doc->create_page(i));
            if (!page) continue;  // a page that cannot be read gives empty text
            // Content-stream order: the digits of one printed number stay together,
            // and no layout analysis is spent on a text that is only searched.
            const poppler::byte_array utf8 = page->text(poppler::rectf(), poppler::page::raw_order_layout).to_utf8();
            text.append(utf8.data(), utf8.size());
        }
        return text;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace kivotos::pdf

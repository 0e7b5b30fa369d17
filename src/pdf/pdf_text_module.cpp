// The PDF text reader module: poppler behind the C entry of pdf_text_module.hpp.
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <climits>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "pdf/pdf_text_module.hpp"
#include "platform/module_export.hpp"

namespace {

// The worker's error output reaches the window with its log lines; malformed PDFs
// would fill it with the extractor's complaints.
void silence(const std::string&, void*) {}

// A minimal valid one-page PDF; object offsets are computed, so the reader never has
// to reconstruct it (and never complains).
std::string tiny_pdf() {
    const char* const objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] >>",
    };
    std::string pdf = "%PDF-1.4\n";
    std::string xref = "xref\n0 4\n0000000000 65535 f \n";
    for (int i = 0; i < 3; ++i) {
        char entry[24];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", pdf.size());
        xref += entry;
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref_at = pdf.size();
    pdf += xref + "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref_at) + "\n%%EOF\n";
    return pdf;
}

// Poppler builds its global tables (character names, encodings, the scan of its data
// folders) when the first document opens and drops them when the last one closes; one
// document kept open for the life of the process makes that a one-time cost instead of
// most of the time of every check. Deliberately never freed: it would otherwise be
// destroyed after poppler's own globals at exit.
void prepare_poppler_once() {
    static std::once_flag once;
    std::call_once(once, [] {
        poppler::set_debug_error_function(silence, nullptr);
        static const std::string bytes = tiny_pdf();
        static poppler::document* const kept =
            poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size()));
        (void)kept;
    });
}

}  // namespace

KIVOTOS_MODULE_ENTRY int kivotos_for_each_page_text(const char* bytes, std::size_t size,
                                                    kivotos_page_text_fn page, void* user) {
    if (!bytes || size == 0 || size > static_cast<std::size_t>(INT_MAX)) return 0;
    try {
        prepare_poppler_once();
        // The document reads the bytes in place; they outlive it here.
        std::unique_ptr<poppler::document> doc(
            poppler::document::load_from_raw_data(bytes, static_cast<int>(size)));
        if (!doc || doc->is_locked()) return 0;
        const int pages = doc->pages();
        for (int i = 0; i < pages; ++i) {
            std::unique_ptr<poppler::page> one(doc->create_page(i));
            // Content-stream order: the digits of one printed number stay together,
            // and no layout analysis is spent on a text that is only searched. A page
            // that cannot be read gives empty text.
            const poppler::byte_array utf8 =
                one ? one->text(poppler::rectf(), poppler::page::raw_order_layout).to_utf8()
                    : poppler::byte_array();
            if (!page(user, utf8.data(), utf8.size())) break;
        }
        return 1;
    } catch (...) {
        return 0;
    }
}

#include <exception>
#include <functional>
#include <stdexcept>
#include <string>

#include "pdf/pdf_text.hpp"
#include "pdf/pdf_text_module.hpp"
#include "platform/platform.hpp"

namespace kivotos::pdf {
namespace {

kivotos_for_each_page_text_fn open_reader() {
    std::string error;
    auto entry = reinterpret_cast<kivotos_for_each_page_text_fn>(
        platform::module_entry(PDF_TEXT_MODULE, PDF_TEXT_ENTRY, &error));
    if (!entry) throw std::runtime_error("The PDF text reader could not be loaded: " + error);
    return entry;
}

// Loaded at the first read. A missing module is a broken installation, never an
// unreadable PDF: it throws, and a failed load is tried again at the next call.
kivotos_for_each_page_text_fn reader() {
    static const kivotos_for_each_page_text_fn entry = open_reader();
    return entry;
}

struct PageSink {
    const std::function<bool(std::string_view)>* page_text;
    std::exception_ptr failure;  // the caller's exception, carried over the C boundary
};

int on_page(void* user, const char* text, std::size_t size) {
    auto* sink = static_cast<PageSink*>(user);
    try {
        return (*sink->page_text)(std::string_view(text, size)) ? 1 : 0;
    } catch (...) {
        sink->failure = std::current_exception();
        return 0;
    }
}

}  // namespace

bool for_each_page_text(std::string_view bytes, const std::function<bool(std::string_view)>& page_text) {
    if (bytes.empty()) return false;
    PageSink sink{&page_text, nullptr};
    const bool read = reader()(bytes.data(), bytes.size(), on_page, &sink) != 0;
    if (sink.failure) std::rethrow_exception(sink.failure);
    return read;
}

std::optional<std::string> pdf_text(std::string_view bytes) {
    std::string text;
    bool first = true;
    const bool read = for_each_page_text(bytes, [&](std::string_view page) {
        if (!first) text += ' ';
        first = false;
        text.append(page);
        return true;
    });
    if (!read) return std::nullopt;
    return text;
}

}  // namespace kivotos::pdf

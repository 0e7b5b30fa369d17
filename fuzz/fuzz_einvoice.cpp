// The structured-document reader and check, and our invoice page made from whatever
// they read: whatever the bytes hold, the page carries no tag but the template's own.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "einvoice/invoice_html.hpp"
#include "einvoice/structured_document.hpp"

namespace {

const std::set<std::string, std::less<>> OUR_TAGS = {
    "!DOCTYPE", "html",    "head", "meta",  "title", "style", "body", "div", "small", "h1",
    "h2",       "section", "b",    "table", "thead", "tbody", "tr",   "th",  "td",    "a",
};

// Every tag of the page is one the template writes; "<" in the style sheet is none.
bool only_our_tags(std::string_view html) {
    for (std::size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
        std::size_t start = at + 1;
        if (start < html.size() && html[start] == '/') ++start;
        std::size_t end = start;
        while (end < html.size() && html[end] != ' ' && html[end] != '>') ++end;
        if (!OUR_TAGS.count(html.substr(start, end - start))) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto checked = kivotos::einvoice::check_structured_document(bytes, "094019245", "400001234567890");
    const auto read = kivotos::einvoice::read_structured_document(bytes);
    // The check reads exactly what the reader reads.
    if (read.document.has_value() != checked.document.has_value()) __builtin_trap();
    if (!checked.document) return 0;
    const std::string html =
        kivotos::einvoice::invoice_html(*checked.document, checked.document->issuer.name);
    if (!only_our_tags(html)) __builtin_trap();
    return 0;
}

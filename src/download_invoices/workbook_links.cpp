#include "download_invoices/workbook_links.hpp"

#include "platform/platform.hpp"

namespace kivotos::download {

namespace {

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

std::size_t hyperlink_length(std::string_view url) {
    url = url.substr(0, url.find('#'));
    std::size_t length = 0;
    for (std::size_t i = 0; i < url.size(); ++i) {
        const char c = url[i];
        if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) continue;  // inside one character
        bool escaped = std::string_view(" \"<>[]`^{}").find(c) != std::string_view::npos;
        if (c == '%') escaped = i + 2 >= url.size() || !is_hex(url[i + 1]) || !is_hex(url[i + 2]);
        length += escaped ? 3 : 1;
    }
    return length;
}

bool hyperlink_allowed(std::string_view url) {
    return platform::is_web_link(url) && url.find("internal:") == std::string_view::npos &&
           url.find("external:") == std::string_view::npos && hyperlink_length(url) <= MAX_HYPERLINK_LENGTH;
}

}  // namespace kivotos::download

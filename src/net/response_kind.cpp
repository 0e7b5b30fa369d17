/*
 * Recognises PDF bodies by their bytes and turns a response body into UTF-8 text with ICU, using
 * the charset that declared_charset finds in the Content-Type.
 */
#include "net/response_kind.hpp"

#include <unicode/ucnv.h>

#include "common/strings.hpp"

namespace kivotos::net {
namespace {

// The charset parameter of a Content-Type value, lower case, without quotes.
std::string declared_charset(std::string_view content_type) {
    const std::string lower = to_lower_ascii(content_type);
    const auto at = lower.find("charset=");
    if (at == std::string::npos) return {};
    std::string value = lower.substr(at + 8);
    // With no ";" find gives npos and the whole rest stays: `text/html; charset="ISO-8859-7"` ends
    // as iso-8859-7.
    value = value.substr(0, value.find(';'));
    value = trim(value);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\''))
        value = value.substr(1, value.size() - 2);
    return value;
}

}  // namespace

bool is_pdf_body(std::string_view body) {
    return body.substr(0, 4) == "%PDF";
}

bool has_pdf_header_near_start(std::string_view body) {
    // The whole marker must lie inside the window, so with 1024 bytes it can start at offset 1020
    // at the latest.
    return body.substr(0, PDF_HEADER_WINDOW).find("%PDF") != std::string_view::npos;
}

bool contains_ignoring_case(std::string_view value, std::string_view part) {
    return to_lower_ascii(value).find(to_lower_ascii(part)) != std::string::npos;
}

std::string body_text(const Response& response) {
    const std::string charset = declared_charset(response.content_type());
    if (charset.empty() || charset == "utf-8" || charset == "utf8" || charset == "us-ascii")
        return response.body;
    UErrorCode status = U_ZERO_ERROR;
    // Three UTF-8 bytes per input byte plus four spare: a 100-byte body gets 304. Running out of
    // room is an ICU failure too, and then the raw bytes are returned.
    std::string out(response.body.size() * 3 + 4, '\0');
    const int32_t length =
        ucnv_convert("UTF-8", charset.c_str(), out.data(), static_cast<int32_t>(out.size()),
                     response.body.data(), static_cast<int32_t>(response.body.size()), &status);
    if (U_FAILURE(status)) return response.body;
    out.resize(static_cast<std::size_t>(length));
    return out;
}

}  // namespace kivotos::net

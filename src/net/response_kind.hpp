#pragma once
// What a provider's answer holds: a PDF, or a page to read as text.
#include <string>
#include <string_view>

#include "net/guarded_fetch.hpp"

namespace kivotos::net {

// PDF readers accept junk before the header within this many bytes.
inline constexpr std::size_t PDF_HEADER_WINDOW = 1024;

// The body starts with "%PDF".
bool is_pdf_body(std::string_view body);

// "%PDF" occurs within the first PDF_HEADER_WINDOW bytes.
bool has_pdf_header_near_start(std::string_view body);

// The value contains `part`, ignoring ASCII case ("PDF" in "Application/PDF").
bool contains_ignoring_case(std::string_view value, std::string_view part);

// The body as UTF-8 text: converted from the character set the Content-Type declares;
// without a declaration (or with one ICU does not know) the bytes as they are.
std::string body_text(const Response& response);

}  // namespace kivotos::net

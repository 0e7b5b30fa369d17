#pragma once
// PDFs that a provider hands over inside a JSON answer.
#include <optional>
#include <string>
#include <string_view>

namespace kivotos::pdf {

inline constexpr std::string_view PDF_BASE64_MARK = "JVBERi0";

// The bytes of a PDF held as Base64 text somewhere in a JSON body, or absent.
std::optional<std::string> pdf_from_json(std::string_view body);

// HTML character references decoded (&amp; -> &, numeric references, common names).
std::string html_unescape(std::string_view text);

}  // namespace kivotos::pdf

#pragma once
// Reading a PDF's text, through the text reader module (pdf_text_module.hpp).
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kivotos::pdf {

// The text of every page joined by single spaces; nothing when the bytes are empty or
// the extractor fails. The extractor's own warnings are silenced (they would reach the
// window's log).
std::optional<std::string> pdf_text(std::string_view bytes);

// Hands the text of each page in turn to `page_text`, which returns false to stop.
// False when the bytes cannot be read as a PDF.
bool for_each_page_text(std::string_view bytes, const std::function<bool(std::string_view)>& page_text);

}  // namespace kivotos::pdf

#pragma once
// A PDF made from a document's structured form, for a document whose every PDF attempt
// failed: our invoice page printed by the render stack, then checked and filed as any
// PDF is (the content check, the work file, <MARK>.pdf in the month folder).
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "einvoice/structured_document.hpp"

namespace kivotos::pdf {

// How our page becomes PDF bytes (RenderStack::print_html_to_pdf's shape).
using HtmlPrinter = std::function<std::optional<std::string>(std::string_view html, std::string_view mark)>;

// The label of such a PDF in log lines.
inline constexpr std::string_view STRUCTURED_PDF_LABEL = "τα δομημένα στοιχεία";

// Prints `document` (one that passed check_structured_document) and saves it as
// <MARK>.pdf in `month_folder` after the content check. True when saved; a failed print
// or a refusal is logged and saves nothing. `type_label` is the title of the page (the
// myDATA type's name), when the caller has one. A failure to write the file throws
// std::filesystem::filesystem_error, as save_pdf_from_url does.
bool save_pdf_from_structured(const einvoice::Document& document, const std::string& mark,
                              const std::filesystem::path& month_folder, const std::string& afm,
                              const HtmlPrinter& print, std::string_view type_label = {});

// The same with the process's render stack.
bool save_pdf_from_structured(const einvoice::Document& document, const std::string& mark,
                              const std::filesystem::path& month_folder, const std::string& afm,
                              std::string_view type_label = {});

}  // namespace kivotos::pdf

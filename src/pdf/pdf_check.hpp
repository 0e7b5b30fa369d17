#pragma once
// Checking that a PDF belongs to the client before it is filed (its text: pdf_text.hpp).
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "pdf/pdf_text.hpp"

namespace kivotos::pdf {

enum class Verdict {
    yes,           // the text names the client's ΑΦΜ or the document's MARK
    no,            // the text is usable and names neither
    undetermined,  // no usable text (scans, no text layer): accepted
};

// Checks the PDF's text for the MARK or the ΑΦΜ, also with separators between digit
// groups (the digits of the whole text are compared run together).
Verdict pdf_looks_right(std::string_view bytes, std::string_view afm, std::string_view mark);

// Same check on text already extracted (nothing = no text).
Verdict text_looks_right(const std::optional<std::string>& text, std::string_view afm, std::string_view mark);

// The work file a PDF is written to before it is moved onto `target`. Its name never
// ends in ".pdf", because every PDF in a month folder counts as a saved document.
std::filesystem::path work_file_for(const std::filesystem::path& target);

// Writes `bytes` to `target` through the work file; a failed write never leaves a
// damaged target. Throws std::filesystem::filesystem_error when it cannot write.
void write_pdf_file(std::string_view bytes, const std::filesystem::path& target);

// The verified save: runs the content check and, unless it says no, writes the PDF.
// On no it logs the rejection line naming `label` and writes nothing. True when saved.
bool verified_save(std::string_view bytes, const std::filesystem::path& target, std::string_view mark,
                   std::string_view afm, std::string_view label);

}  // namespace kivotos::pdf

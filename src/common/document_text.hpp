#pragma once
// Whether a text belongs to a document: the one rule by which a viewer page and a
// PDF's text are taken to show the client's invoice.
#include <string_view>

namespace kivotos {

// The text holds the document's MARK or the client's ΑΦΜ (each trimmed; an empty one
// never matches).
bool names_mark_or_afm(std::string_view text, std::string_view afm, std::string_view mark);

}  // namespace kivotos

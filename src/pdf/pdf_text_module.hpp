#pragma once
// The boundary of the PDF text reader module (kivotos-pdf-text): poppler and the
// libraries behind it are loaded with it at the first PDF read, not at start-up. A C
// boundary, so that no C++ object or exception crosses it.
#include <cstddef>

// One page's text, UTF-8, in content-stream order. Returns 0 to stop reading further
// pages.
typedef int (*kivotos_page_text_fn)(void* user, const char* text, std::size_t size);

// Reads the document's pages in order. Returns 1 when the document was read (all its
// pages, or up to the page that stopped it), 0 when it is not a readable, unlocked PDF.
typedef int (*kivotos_for_each_page_text_fn)(const char* bytes, std::size_t size, kivotos_page_text_fn page,
                                             void* user);

namespace kivotos::pdf {
inline constexpr const char* PDF_TEXT_MODULE = "kivotos-pdf-text";
inline constexpr const char* PDF_TEXT_ENTRY = "kivotos_for_each_page_text";
}  // namespace kivotos::pdf

#pragma once
// Folding for comparisons (see index.hpp `fold`), with the pieces search needs.
#include <string>
#include <string_view>

namespace kivotos::index {

// Appends the folded form of `text` to `out` (no allocation once `out` has room).
void fold_append(std::string& out, std::string_view text);

// The folded form computed directly with ICU on the whole text: lower case with the
// full mapping, NFD, combining marks removed, final sigma to σ. `fold` gives the same
// result character by character from a table built with these same ICU calls; this
// form is kept as the reference the table is checked against.
std::string fold_with_icu(std::string_view text);

}  // namespace kivotos::index

#pragma once
// Small, valid one-page PDFs for tests and benchmarks, written by hand: an
// uncompressed content stream drawn in Helvetica, so PDF readers extract exactly the
// given text. Non-ASCII characters (Greek) are mapped through the font's encoding by
// their Unicode glyph names.
#include <string>
#include <string_view>
#include <vector>

namespace kivotos::test {

// A PDF whose page shows each line of `lines` (UTF-8) one under the other.
std::string make_pdf(const std::vector<std::string>& lines);

// A PDF of several pages, each showing its lines as make_pdf does.
std::string make_pdf_pages(const std::vector<std::vector<std::string>>& pages);

// A PDF whose page shows `text`; "\n" starts a new line.
std::string make_text_pdf(std::string_view text);

// A valid PDF whose page draws only a rectangle: no text layer at all, like a scan.
std::string make_pdf_without_text();

}  // namespace kivotos::test

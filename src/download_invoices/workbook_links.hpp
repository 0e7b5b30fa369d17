#pragma once
// Which document links a workbook makes clickable. Links come from the issuer's XML
// unchecked, and whatever the workbook writer refuses it reports on standard error,
// quoting the whole link, where the window would show it in its log.
#include <cstddef>
#include <string_view>

namespace kivotos::download {

// Longest link a spreadsheet takes as a hyperlink target.
inline constexpr std::size_t MAX_HYPERLINK_LENGTH = 2079;
// Hyperlinks one worksheet may hold.
inline constexpr std::size_t MAX_SHEET_HYPERLINKS = 65530;

// The length of a link as the workbook writer measures it against
// MAX_HYPERLINK_LENGTH: in characters, without its "#" part, after its own
// %-escaping (a blank, a quote, < > [ ] ` ^ { } and a "%" that starts no escape each
// count three).
std::size_t hyperlink_length(std::string_view url);

// Whether a link becomes a hyperlink (else it is written as plain text): a web link
// (a click would open any other scheme or a path), within the length limit, and
// without the texts by which the writer would take it for a link to a local file or
// another sheet.
bool hyperlink_allowed(std::string_view url);

}  // namespace kivotos::download

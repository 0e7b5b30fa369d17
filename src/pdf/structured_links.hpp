#pragma once
// The addresses of a document's structured forms. A provider's download link (myDATA's
// downloadingInvoiceUrl) answers three forms by a suffix appended to it, as the
// official "/pdf" is: "/pdf", "/EN16931" (UBL 2.1, the European standard) and "/myDATA"
// (myDATA's detailed form).
#include <string>
#include <string_view>
#include <vector>

namespace kivotos::pdf {

inline constexpr std::string_view EN16931_SUFFIX = "/EN16931";
inline constexpr std::string_view MYDATA_SUFFIX = "/myDATA";

struct StructuredLink {
    std::string_view form;  // "EN16931" or "myDATA"
    std::string url;
};

// The structured forms of a download link in the order to try them: EN 16931 first (the
// document the law exchanges, and the one that carries the parties' names and
// addresses), then myDATA's detailed form (for a provider that offers only that). A
// link that already ends in one of the three suffixes (any case) has it replaced; the
// suffix goes after a query string, as the official "/pdf" does. None for an empty link.
std::vector<StructuredLink> structured_document_urls(std::string_view link);

}  // namespace kivotos::pdf

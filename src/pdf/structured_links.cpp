/*
 * Cuts a download link down to its stem, without outer white space, end slashes or one known
 * suffix, and builds an address per structured form on it.
 */
#include "pdf/structured_links.hpp"

#include "common/strings.hpp"

namespace kivotos::pdf {

std::vector<StructuredLink> structured_document_urls(std::string_view link) {
    std::string_view base = trim_view(link);
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    if (base.empty()) return {};
    for (std::string_view suffix : {std::string_view("/pdf"), EN16931_SUFFIX, MYDATA_SUFFIX}) {
        // The end slashes are already gone, so "x/PDF/" matches and gives "x/EN16931". A link that
        // is nothing but a suffix is kept whole.
        if (base.size() > suffix.size() && iequals_ascii(base.substr(base.size() - suffix.size()), suffix)) {
            base.remove_suffix(suffix.size());
            break;
        }
    }
    const std::string stem(base);
    return {{EN16931_SUFFIX.substr(1), stem + std::string(EN16931_SUFFIX)},
            {MYDATA_SUFFIX.substr(1), stem + std::string(MYDATA_SUFFIX)}};
}

}  // namespace kivotos::pdf

/*
 * Picks a document's PDF link from candidate fields and cleans it. The entry points taking a
 * document walk it first, and all of them end in document_link_from_fields, so the priority rule
 * and the cleaning live in one place.
 */
#include "mydata/document_link.hpp"

#include "mydata/xml_fields.hpp"

namespace kivotos::mydata {

std::optional<DocumentLink> document_link(pugi::xml_node doc) {
    pugi::xml_node found[PDF_URL_FIELDS.size()];
    find_fields(doc, PDF_URL_FIELDS.data(), PDF_URL_FIELDS.size(), found);
    return document_link_from_fields(found);
}

std::optional<std::string> extract_pdf_url(pugi::xml_node doc) {
    auto link = document_link(doc);
    if (!link) return std::nullopt;
    return std::move(link->url);
}

std::optional<DocumentLink> document_link_from_fields(const pugi::xml_node* found) {
    for (std::size_t i = 0; i < PDF_URL_FIELDS.size(); ++i) {
        std::string text = field_text(found[i]);
        // A blank field is passed over: with an empty first field and a filled qrurl, the result
        // has field 2, which is not a download link.
        if (!text.empty()) return DocumentLink{clean_pdf_url(text), i};
    }
    return std::nullopt;
}

std::optional<std::string> pdf_url_from_fields(const pugi::xml_node* found) {
    auto link = document_link_from_fields(found);
    if (!link) return std::nullopt;
    return std::move(link->url);
}

std::string clean_pdf_url(std::string_view link) {
    if (link.find("QrCode=") == std::string_view::npos) return std::string(link);
    // Stops at zero, so a link of slashes alone could not run past its start.
    std::size_t end = link.size();
    while (end > 0 && link[end - 1] == '/') --end;
    return std::string(link.substr(0, end));
}

}  // namespace kivotos::mydata

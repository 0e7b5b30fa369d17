#pragma once
// A myDATA document's link to its PDF: which field gives it and how it is cleaned.
// Every link the PDF stage is handed has been through clean_pdf_url.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace kivotos::mydata {

// Fields that may carry the link, in priority order. myDATA's RequestDocs answers carry
// the QR link as qrCodeUrl, hence the fourth field.
inline constexpr std::array<std::string_view, 4> PDF_URL_FIELDS = {
    "downloadinginvoiceurl", "downloadingincoiceurl", "qrurl", "qrcodeurl"};

// The fields that carry a provider's download link (myDATA's downloadingInvoiceUrl, and
// its misspelt form): it answers the invoice's structured forms beside the PDF, which a
// QR link (qrUrl, qrCodeUrl) does not.
inline constexpr std::size_t DOWNLOAD_URL_FIELDS = 2;

// A document's cleaned link and which of PDF_URL_FIELDS gave it.
struct DocumentLink {
    std::string url;
    std::size_t field = 0;
    bool is_download_link() const { return field < DOWNLOAD_URL_FIELDS; }
};

// The cleaned link of a document element, or absent.
std::optional<std::string> extract_pdf_url(pugi::xml_node doc);
std::optional<DocumentLink> document_link(pugi::xml_node doc);

// extract_pdf_url on fields already found: found[i] is the document's first element
// named PDF_URL_FIELDS[i] (null when none), for callers that read them in a walk of
// their own.
std::optional<std::string> pdf_url_from_fields(const pugi::xml_node* found);
std::optional<DocumentLink> document_link_from_fields(const pugi::xml_node* found);

// Drops trailing "/" from a link containing "QrCode=" (exact case); else unchanged.
std::string clean_pdf_url(std::string_view link);

}  // namespace kivotos::mydata

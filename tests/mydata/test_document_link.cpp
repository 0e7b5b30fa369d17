// Which field of a myDATA document gives its link, and how the link is cleaned.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "mydata/document_fields.hpp"
#include "mydata/document_link.hpp"

using namespace kivotos::mydata;

namespace {

std::optional<DocumentLink> link_of(const std::string& xml) {
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(xml.c_str()));
    const auto url = extract_pdf_url(doc.document_element());
    const auto link = document_link(doc.document_element());
    EXPECT_EQ(url.has_value(), link.has_value());
    if (url && link) EXPECT_EQ(*url, link->url);
    return link;
}

const std::string NONE = "<absent>";
std::string shown(const std::optional<DocumentLink>& value) {
    if (!value) return NONE;
    // Which field gave it: a provider's download link answers the structured forms.
    return value->url + (value->is_download_link() ? " (download)" : " (QR)");
}

TEST(ExtractPdfUrl, FieldOrderAndFallbacks) {
    struct Case {
        const char* xml;
        std::string link;
    } cases[] = {
        {"<invoice><downloadingInvoiceUrl>  </downloadingInvoiceUrl><qrUrl>https://q/1</qrUrl></invoice>",
         "https://q/1 (QR)"},
        {"<invoice><qrUrl>https://q/1</qrUrl><downloadingInvoiceUrl>https://d/1</downloadingInvoiceUrl></"
         "invoice>",
         "https://d/1 (download)"},
        {"<invoice><downloadingIncoiceUrl> https://typo/1 </downloadingIncoiceUrl></invoice>",
         "https://typo/1 (download)"},
        {"<inv:invoice xmlns:inv='urn:x'><inv:QRCODEURL>https://qc/1</inv:QRCODEURL></inv:invoice>",
         "https://qc/1 (QR)"},
        {"<invoice><qrUrl>https://q/2</qrUrl><qrCodeUrl>https://qc/2</qrCodeUrl></invoice>",
         "https://q/2 (QR)"},
        // Only the first element of a name counts, even when it is empty.
        {"<invoice><a><qrCodeUrl/></a><qrCodeUrl>https://later/</qrCodeUrl></invoice>", NONE},
        {"<invoice><qrCodeUrl>https://x/?QrCode=abc//</qrCodeUrl></invoice>", "https://x/?QrCode=abc (QR)"},
        {"<invoice><mark>1</mark></invoice>", NONE},
    };
    for (const auto& c : cases) EXPECT_EQ(shown(link_of(c.xml)), c.link) << c.xml;
}

TEST(ExtractPdfUrl, TheDocumentsFieldsSayWhichFieldGaveTheLink) {
    for (const auto& [xml, download] :
         {std::pair{"<invoice><downloadingInvoiceUrl>https://d/1</downloadingInvoiceUrl>"
                    "<qrCodeUrl>https://q/1</qrCodeUrl></invoice>",
                    true},
          std::pair{"<invoice><qrCodeUrl>https://q/1</qrCodeUrl></invoice>", false},
          std::pair{"<invoice/>", false}}) {
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(xml));
        EXPECT_EQ(read_document_fields(doc.document_element()).url_is_download_link, download) << xml;
    }
}

TEST(CleanPdfUrl, Table) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"https://x/v?QrCode=AbC//", "https://x/v?QrCode=AbC"},
        {"https://x/v?qrcode=AbC//", "https://x/v?qrcode=AbC//"},
        {"https://x/v/", "https://x/v/"},
        {"https://x/v?QrCode=AbC", "https://x/v?QrCode=AbC"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(clean_pdf_url(c.in), c.out) << c.in;
}

}  // namespace

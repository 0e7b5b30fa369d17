#pragma once
// The fields of a myDATA document that its index row and its report row show, read
// in one walk of the document (a page or a period holds thousands of documents).
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace kivotos::mydata {

struct DocumentFields {
    std::string mark;  // the document's MARK, else its invoice MARK
    std::string date;
    std::string type;
    std::string series;
    std::string aa;
    std::string issuer_afm;  // read inside the issuer's element
    std::string issuer_name;
    std::string net;  // the summary's totals
    std::string vat;
    std::string gross;
    std::string url;                    // the PDF link, as extract_pdf_url gives it
    bool url_is_download_link = false;  // it came from a provider's download field
};

// Each field is what find_field gives: the first element of that local name, case
// ignored. The ΑΦΜ and name are the issuer's: the documents read are the client's
// expenses, so the issuer is the other party.
DocumentFields read_document_fields(pugi::xml_node doc);

}  // namespace kivotos::mydata

#pragma once
// The fields of a myDATA document that its index row and its report row show, read
// in one walk of the document (a page or a period holds thousands of documents).
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace kivotos::pdf {

struct DocumentFields {
    std::string mark;  // the document's MARK, else its invoice MARK
    std::string date;
    std::string type;
    std::string series;
    std::string aa;
    std::string party_afm;  // read inside the party's element
    std::string party_name;
    std::string net;  // the summary's totals
    std::string vat;
    std::string gross;
    std::string url;  // the PDF link, as extract_pdf_url gives it
};

// `party` names the element whose ΑΦΜ and name are read ("issuer" or "counterpart").
// Each field is what find_field gives: the first element of that local name, case ignored.
DocumentFields read_document_fields(pugi::xml_node doc, std::string_view party);

}  // namespace kivotos::pdf

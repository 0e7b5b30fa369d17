#pragma once
// Reading one RequestDocs answer: its documents and the continuation token.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "mydata/xml_fields.hpp"

namespace kivotos::mydata {

struct ContinuationToken {
    std::string next_partition_key;
    std::string next_row_key;
};

struct ParsedDoc {
    std::string mark;        // numeric MARK, or "unknown_<ms>" when the document has none
    pugi::xml_node element;  // the <invoice> element, alive as long as its page's doc
    std::string issue_date;  // YYYY-MM-DD as given, or empty
};

struct ParsedPage {
    std::shared_ptr<pugi::xml_document> doc;  // owns every element of `docs`
    std::vector<ParsedDoc> docs;
    std::optional<ContinuationToken> token;
};

// Documents (every element named invoice, in document order) and the continuation
// token. A body that is not XML logs a warning and gives an empty page. A body wrapped
// as escaped text in a WCF <string> element is read as the XML it contains.
ParsedPage parse_page(std::string_view body);

}  // namespace kivotos::mydata

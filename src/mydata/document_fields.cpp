/*
 * Fills one index or report row from a myDATA document element in a single walk. The query table
 * and the array of found nodes share the positions of Field, so a value is picked by its
 * enumerator once the walk is over. The PDF link candidates ride along in the same walk and are
 * then judged by document_link_from_fields.
 */
#include "mydata/document_fields.hpp"

#include "mydata/document_link.hpp"
#include "mydata/xml_fields.hpp"

namespace kivotos::mydata {

namespace {
// These values index both queries and found, so their order must match the initialiser in
// read_document_fields. A scope must also come before its fields, because the walker ignores a
// `within` that is not an earlier index.
enum Field : int {
    F_MARK,
    F_INVOICEMARK,
    F_DATE,
    F_ISSUER,
    F_ISSUER_AFM,
    F_ISSUER_NAME,
    F_TYPE,
    F_SERIES,
    F_AA,
    F_SUMMARY,
    F_NET,
    F_VAT,
    F_GROSS,
    F_URL  // PDF_URL_FIELDS follow from F_URL on
};
// Thirteen named fields plus the four link fields make 17.
constexpr std::size_t FIELDS = F_URL + PDF_URL_FIELDS.size();
}  // namespace

DocumentFields read_document_fields(pugi::xml_node doc) {
    FieldQuery queries[FIELDS] = {{"mark"},
                                  {"invoicemark"},
                                  {"issuedate"},
                                  {"issuer"},
                                  {"vatnumber", F_ISSUER},
                                  {"name", F_ISSUER},
                                  {"invoicetype"},
                                  {"series"},
                                  {"aa"},
                                  {"invoicesummary"},
                                  {"totalnetvalue", F_SUMMARY},
                                  {"totalvatamount", F_SUMMARY},
                                  {"totalgrossvalue", F_SUMMARY}};
    // Copied in priority order, because document_link_from_fields takes a lower offset from F_URL
    // as the better source.
    for (std::size_t i = 0; i < PDF_URL_FIELDS.size(); ++i) queries[F_URL + i] = {PDF_URL_FIELDS[i]};
    pugi::xml_node found[FIELDS];
    // With a null document the nodes stay null, and field_text turns each into an empty string.
    if (doc) find_fields_within(doc, queries, FIELDS, found);

    DocumentFields fields;
    fields.mark = field_text(found[F_MARK]);
    // Tests the trimmed text, so a mark element that is present but blank also falls back.
    if (fields.mark.empty()) fields.mark = field_text(found[F_INVOICEMARK]);
    fields.date = field_text(found[F_DATE]);
    fields.type = field_text(found[F_TYPE]);
    fields.series = field_text(found[F_SERIES]);
    fields.aa = field_text(found[F_AA]);
    fields.issuer_afm = field_text(found[F_ISSUER_AFM]);
    fields.issuer_name = field_text(found[F_ISSUER_NAME]);
    fields.net = field_text(found[F_NET]);
    fields.vat = field_text(found[F_VAT]);
    fields.gross = field_text(found[F_GROSS]);
    if (auto link = document_link_from_fields(&found[F_URL])) {
        fields.url = std::move(link->url);
        fields.url_is_download_link = link->is_download_link();
    }
    return fields;
}

}  // namespace kivotos::mydata

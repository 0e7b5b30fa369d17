#include "period_download/report.hpp"

#include "download_invoices/pdf/link_rules.hpp"
#include "download_invoices/pdf/xml_fields.hpp"

namespace kivotos::period {

std::string field_text(pugi::xml_node element, std::string_view name) {
    if (!element) return {};
    return pdf::field_text(pdf::find_field(element, name));
}

namespace {
enum RowField : int {
    F_DATE,
    F_MARK,
    F_INVOICEMARK,
    F_TYPE,
    F_SERIES,
    F_AA,
    F_ISSUER,
    F_ISSUER_AFM,
    F_ISSUER_NAME,
    F_SUMMARY,
    F_NET,
    F_VAT,
    F_GROSS,
    F_URL  // PDF_URL_FIELDS follow from F_URL on
};
constexpr std::size_t ROW_FIELDS = F_URL + pdf::PDF_URL_FIELDS.size();
}  // namespace

ReportRow invoice_row(pugi::xml_node invoice) {
    ReportRow row;
    if (!invoice) return row;
    // One walk of the document answers every field (a period holds thousands).
    pdf::FieldQuery queries[ROW_FIELDS] = {{"issuedate"},
                                           {"mark"},
                                           {"invoicemark"},
                                           {"invoicetype"},
                                           {"series"},
                                           {"aa"},
                                           {"issuer"},
                                           {"vatnumber", F_ISSUER},
                                           {"name", F_ISSUER},
                                           {"invoicesummary"},
                                           {"totalnetvalue", F_SUMMARY},
                                           {"totalvatamount", F_SUMMARY},
                                           {"totalgrossvalue", F_SUMMARY}};
    for (std::size_t i = 0; i < pdf::PDF_URL_FIELDS.size(); ++i) queries[F_URL + i] = {pdf::PDF_URL_FIELDS[i]};
    pugi::xml_node found[ROW_FIELDS];
    pdf::find_fields_within(invoice, queries, ROW_FIELDS, found);

    row.date = pdf::field_text(found[F_DATE]);
    row.mark = pdf::field_text(found[F_MARK]);
    if (row.mark.empty()) row.mark = pdf::field_text(found[F_INVOICEMARK]);
    row.type = pdf::field_text(found[F_TYPE]);
    row.type_name = std::string(invoice_type_name(row.type));
    row.series = pdf::field_text(found[F_SERIES]);
    row.aa = pdf::field_text(found[F_AA]);
    row.issuer_afm = pdf::field_text(found[F_ISSUER_AFM]);
    row.issuer_name = pdf::field_text(found[F_ISSUER_NAME]);
    row.net = pdf::field_text(found[F_NET]);
    row.vat = pdf::field_text(found[F_VAT]);
    row.gross = pdf::field_text(found[F_GROSS]);
    row.url = pdf::pdf_url_from_fields(&found[F_URL]).value_or("");
    return row;
}

}  // namespace kivotos::period

#include "period_download/report.hpp"

#include "download_invoices/pdf/link_rules.hpp"
#include "download_invoices/pdf/xml_fields.hpp"

namespace kivotos::period {

std::string field_text(pugi::xml_node element, std::string_view name) {
    if (!element) return {};
    return pdf::field_text(pdf::find_field(element, name));
}

ReportRow invoice_row(pugi::xml_node invoice) {
    ReportRow row;
    row.date = field_text(invoice, "issuedate");
    row.mark = field_text(invoice, "mark");
    if (row.mark.empty()) row.mark = field_text(invoice, "invoicemark");
    row.type = field_text(invoice, "invoicetype");
    row.type_name = std::string(invoice_type_name(row.type));
    row.series = field_text(invoice, "series");
    row.aa = field_text(invoice, "aa");
    pugi::xml_node issuer = invoice ? pdf::find_field(invoice, "issuer") : pugi::xml_node{};
    row.issuer_afm = field_text(issuer, "vatnumber");
    row.issuer_name = field_text(issuer, "name");
    pugi::xml_node summary = invoice ? pdf::find_field(invoice, "invoicesummary") : pugi::xml_node{};
    row.net = field_text(summary, "totalnetvalue");
    row.vat = field_text(summary, "totalvatamount");
    row.gross = field_text(summary, "totalgrossvalue");
    if (invoice) row.url = pdf::extract_pdf_url(invoice).value_or("");
    return row;
}

}  // namespace kivotos::period

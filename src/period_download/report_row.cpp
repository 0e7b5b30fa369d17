#include "period_download/report_row.hpp"

#include "mydata/document_fields.hpp"
#include "mydata/xml_fields.hpp"

namespace kivotos::period {

std::string field_text(pugi::xml_node element, std::string_view name) {
    if (!element) return {};
    return mydata::field_text(mydata::find_field(element, name));
}

ReportRow invoice_row(pugi::xml_node invoice) {
    mydata::DocumentFields fields = mydata::read_document_fields(invoice);
    ReportRow row;
    row.date = std::move(fields.date);
    row.mark = std::move(fields.mark);
    row.type = std::move(fields.type);
    row.type_name = std::string(einvoice::invoice_type_name(row.type));
    row.series = std::move(fields.series);
    row.aa = std::move(fields.aa);
    row.issuer_afm = std::move(fields.issuer_afm);
    row.issuer_name = std::move(fields.issuer_name);
    row.net = std::move(fields.net);
    row.vat = std::move(fields.vat);
    row.gross = std::move(fields.gross);
    row.url = std::move(fields.url);
    return row;
}

}  // namespace kivotos::period

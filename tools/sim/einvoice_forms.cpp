#include "einvoice_forms.hpp"

#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "sim_text.hpp"

namespace kivotos::sim {

using nlohmann::json;

namespace {

constexpr std::string_view UBL_NAMESPACE_PREFIX = "urn:oasis:names:specification:ubl:schema:xsd:";

// The root's declarations of the two component sets every form uses (cac:, cbc:).
std::string ubl_component_namespaces() {
    return " xmlns:cac=\"" + ubl_namespace("CommonAggregateComponents") + "\" xmlns:cbc=\"" +
           ubl_namespace("CommonBasicComponents") + "\"";
}
constexpr const char* MYDATA_NS = "http://www.aade.gr/myDATA/invoice/v1.0";

std::string text_of(const json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return {};
    return value.dump();
}

std::string field(const json& doc, const char* key, const std::string& fallback = {}) {
    return doc.contains(key) ? text_of(doc[key]) : fallback;
}

double number(const std::string& text) {
    try {
        return text.empty() ? 0.0 : std::stod(text);
    } catch (...) {
        return 0.0;
    }
}

std::string money(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    return buffer;
}

std::string rate_text(double rate) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", rate);
    return buffer;
}

struct Line {
    std::string description;
    std::string code;
    std::string quantity;
    std::string unit_price;
    std::string net;
    double rate = 24;
    std::string vat;
};

json einvoice_member(const json& doc) {
    const json member = doc.value("einvoice", json());
    return member.is_object() ? member : json::object();
}

// The DOC's lines, or one line carrying its totals.
std::vector<Line> lines_of(const json& doc) {
    const json member = einvoice_member(doc);
    std::vector<Line> lines;
    json items = member.value("lines", json::array());
    if (!items.is_array() || items.empty()) {
        const double net = number(field(doc, "net", "100.00"));
        const double vat = doc.contains("vat") ? number(field(doc, "vat")) : net * 0.24;
        const double rate = net != 0 ? std::round(vat / net * 100.0) : 24;
        items = json::array({{{"description", "Παροχή υπηρεσιών"},
                              {"net", money(net)},
                              {"vat_rate", rate},
                              {"vat", money(vat)}}});
    }
    int n = 0;
    for (const json& item : items) {
        ++n;
        Line l;
        l.description = field(item, "description", "Είδος " + std::to_string(n));
        l.code = field(item, "code", "ΚΩΔ-" + std::to_string(n));
        l.quantity = field(item, "quantity", "1");
        l.net = field(item, "net", "100.00");
        l.rate = item.contains("vat_rate") ? number(text_of(item["vat_rate"])) : 24;
        const double quantity = number(l.quantity);
        l.unit_price =
            field(item, "unit_price", money(quantity != 0 ? number(l.net) / quantity : number(l.net)));
        l.vat = field(item, "vat", money(number(l.net) * l.rate / 100.0));
        lines.push_back(std::move(l));
    }
    return lines;
}

struct Totals {
    std::string net, vat, gross;
};

Totals totals_of(const json& doc, const std::vector<Line>& lines) {
    double net = 0, vat = 0;
    for (const Line& l : lines) {
        net += number(l.net);
        vat += number(l.vat);
    }
    Totals t;
    t.net = field(doc, "net", money(net));
    t.vat = field(doc, "vat", money(vat));
    t.gross = field(doc, "gross", money(number(t.net) + number(t.vat)));
    return t;
}

// YYYY-MM-DD -> DD/MM/YYYY, as the Greek identifier writes the date.
std::string greek_date(const std::string& iso) {
    if (iso.size() != 10) return iso;
    return iso.substr(8, 2) + "/" + iso.substr(5, 2) + "/" + iso.substr(0, 4);
}

std::string x(const std::string& text) {
    return xml_escape(text);
}

std::string amount_element(const std::string& name, const std::string& value) {
    return "<cbc:" + name + " currencyID=\"EUR\">" + x(value) + "</cbc:" + name + ">";
}

std::string ubl_party(const std::string& role, const std::string& afm, const std::string& name,
                      const std::string& city) {
    std::string out = "<cac:" + role + "><cac:Party>";
    out += "<cbc:EndpointID schemeID=\"9933\">" + x(afm) + "</cbc:EndpointID>";
    if (!name.empty()) out += "<cac:PartyName><cbc:Name>" + x(name) + "</cbc:Name></cac:PartyName>";
    out += "<cac:PostalAddress><cbc:CityName>" + x(city) +
           "</cbc:CityName><cac:Country><cbc:IdentificationCode>GR</cbc:IdentificationCode></cac:Country>"
           "</cac:PostalAddress>";
    out += "<cac:PartyTaxScheme><cbc:CompanyID>EL" + x(afm) +
           "</cbc:CompanyID><cac:TaxScheme><cbc:ID>VAT</cbc:ID></cac:TaxScheme></cac:PartyTaxScheme>";
    if (!name.empty())
        out += "<cac:PartyLegalEntity><cbc:RegistrationName>" + x(name) +
               "</cbc:RegistrationName></cac:PartyLegalEntity>";
    out += "</cac:Party></cac:" + role + ">";
    return out;
}

std::string tax_category(const char* element, double rate) {
    return std::string("<cac:") + element + "><cbc:ID>" + (rate > 0 ? "S" : "Z") + "</cbc:ID><cbc:Percent>" +
           rate_text(rate) +
           "</cbc:Percent><cac:TaxScheme><cbc:ID>VAT</cbc:ID></cac:TaxScheme></cac:" + element + ">";
}

// myDATA's VAT category of a rate (1: 24%, 2: 13%, 3: 6%, 4: 17%, 5: 9%, 6: 4%, 7: 0%, 9: 3%).
int vat_category(double rate) {
    const std::map<int, int> categories = {{24, 1}, {13, 2}, {6, 3}, {17, 4}, {9, 5}, {4, 6}, {0, 7}, {3, 9}};
    const auto found = categories.find(static_cast<int>(std::lround(rate)));
    return found == categories.end() ? 1 : found->second;
}

// The DOC as another document would have it: `mark` and, when given, another recipient.
json with(const json& doc, std::string_view mark, std::string_view counterpart = {}) {
    json other = doc;
    other["mark"] = std::string(mark);
    if (!counterpart.empty()) {
        other["counterpart_afm"] = std::string(counterpart);
        other.erase("url");  // its link could name the real document
    }
    return other;
}

std::string mydata_invoice(const json& doc) {
    const std::vector<Line> lines = lines_of(doc);
    const Totals t = totals_of(doc, lines);
    std::string out = "<invoice>";
    out += "<uid>UID" + x(field(doc, "mark")) + "</uid><mark>" + x(field(doc, "mark")) + "</mark>";
    // A Greek issuer and recipient carry neither name nor address in myDATA.
    out += "<issuer><vatNumber>" + x(field(doc, "issuer_afm")) +
           "</vatNumber><country>GR</country><branch>0</branch>"
           "</issuer>";
    out += "<counterpart><vatNumber>" + x(field(doc, "counterpart_afm")) +
           "</vatNumber><country>GR</country><branch>0</branch></counterpart>";
    out +=
        "<invoiceHeader><series>" + x(field(doc, "series")) + "</series><aa>" + x(field(doc, "aa")) + "</aa>";
    out += "<issueDate>" + x(field(doc, "issue_date")) + "</issueDate><invoiceType>" +
           x(field(doc, "type", "1.1")) + "</invoiceType><currency>EUR</currency></invoiceHeader>";
    int n = 0;
    for (const Line& l : lines) {
        out += "<invoiceDetails><lineNumber>" + std::to_string(++n) + "</lineNumber><itemCode>" + x(l.code) +
               "</itemCode><itemDescr>" + x(l.description) + "</itemDescr><quantity>" + x(l.quantity) +
               "</quantity><measurementUnit>1</measurementUnit><netValue>" + x(l.net) +
               "</netValue><vatCategory>" + std::to_string(vat_category(l.rate)) +
               "</vatCategory><vatAmount>" + x(l.vat) + "</vatAmount></invoiceDetails>";
    }
    out += "<invoiceSummary><totalNetValue>" + x(t.net) + "</totalNetValue><totalVatAmount>" + x(t.vat) +
           "</totalVatAmount><totalWithheldAmount>0.00</totalWithheldAmount><totalFeesAmount>0.00"
           "</totalFeesAmount><totalStampDutyAmount>0.00</totalStampDutyAmount><totalOtherTaxesAmount>0.00"
           "</totalOtherTaxesAmount><totalDeductionsAmount>0.00</totalDeductionsAmount><totalGrossValue>" +
           x(t.gross) + "</totalGrossValue></invoiceSummary>";
    if (doc.contains("url")) {
        out += "<qrCodeUrl>" + x(field(doc, "url")) + "</qrCodeUrl>";
        out += "<downloadingInvoiceUrl>" + x(field(doc, "url")) + "</downloadingInvoiceUrl>";
    }
    out += "</invoice>";
    return out;
}

}  // namespace

std::string ubl_namespace(std::string_view name) {
    return std::string(UBL_NAMESPACE_PREFIX) + std::string(name) + "-2";
}

std::string ubl_form(const json& doc) {
    const bool credit = einvoice_member(doc).value("credit_note", false);
    const std::string root = credit ? "CreditNote" : "Invoice";
    const std::vector<Line> lines = lines_of(doc);
    const Totals t = totals_of(doc, lines);
    const std::string series = field(doc, "series");
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + " xmlns=\"" +
                      ubl_namespace(root) + "\"" + ubl_component_namespaces() + ">";
    out += "<cbc:CustomizationID>urn:cen.eu:en16931:2017</cbc:CustomizationID>";
    out += "<cbc:ID>" + x(field(doc, "issuer_afm")) + "|" + x(greek_date(field(doc, "issue_date"))) + "|0|" +
           x(field(doc, "type", credit ? "5.1" : "1.1")) + "|" + x(series.empty() ? "0" : series) + "|" +
           x(field(doc, "aa")) + "</cbc:ID>";
    out += "<cbc:IssueDate>" + x(field(doc, "issue_date")) + "</cbc:IssueDate>";
    out += credit ? "<cbc:CreditNoteTypeCode>381</cbc:CreditNoteTypeCode>"
                  : "<cbc:InvoiceTypeCode>380</cbc:InvoiceTypeCode>";
    out += "<cbc:DocumentCurrencyCode>EUR</cbc:DocumentCurrencyCode>";
    out += "<cac:AdditionalDocumentReference><cbc:ID>" + x(field(doc, "mark")) +
           "</cbc:ID><cbc:DocumentDescription>##M.AR.K##</cbc:DocumentDescription></"
           "cac:AdditionalDocumentReference>";
    if (doc.contains("url"))
        out +=
            "<cac:AdditionalDocumentReference><cbc:ID>url</cbc:ID><cbc:DocumentDescription>##INVOICE|URL##"
            "</cbc:DocumentDescription><cac:Attachment><cac:ExternalReference><cbc:URI>" +
            x(field(doc, "url")) +
            "</cbc:URI></cac:ExternalReference></cac:Attachment>"
            "</cac:AdditionalDocumentReference>";
    out += ubl_party("AccountingSupplierParty", field(doc, "issuer_afm"), field(doc, "issuer_name"), "Αθήνα");
    out += ubl_party("AccountingCustomerParty", field(doc, "counterpart_afm"), field(doc, "counterpart_name"),
                     "Θεσσαλονίκη");

    std::map<double, std::pair<double, double>> per_rate;  // rate -> (taxable, vat)
    for (const Line& l : lines) {
        per_rate[l.rate].first += number(l.net);
        per_rate[l.rate].second += number(l.vat);
    }
    out += "<cac:TaxTotal>" + amount_element("TaxAmount", t.vat);
    for (auto it = per_rate.rbegin(); it != per_rate.rend(); ++it)
        out += "<cac:TaxSubtotal>" + amount_element("TaxableAmount", money(it->second.first)) +
               amount_element("TaxAmount", money(it->second.second)) +
               tax_category("TaxCategory", it->first) + "</cac:TaxSubtotal>";
    out += "</cac:TaxTotal>";
    out += "<cac:LegalMonetaryTotal>" + amount_element("LineExtensionAmount", t.net) +
           amount_element("TaxExclusiveAmount", t.net) + amount_element("TaxInclusiveAmount", t.gross) +
           amount_element("PayableAmount", t.gross) + "</cac:LegalMonetaryTotal>";

    const std::string line_element = credit ? "CreditNoteLine" : "InvoiceLine";
    const std::string quantity_element = credit ? "CreditedQuantity" : "InvoicedQuantity";
    int n = 0;
    for (const Line& l : lines) {
        out += "<cac:" + line_element + "><cbc:ID>" + std::to_string(++n) +
               "</cbc:ID><cbc:" + quantity_element + " unitCode=\"C62\">" + x(l.quantity) +
               "</cbc:" + quantity_element + ">" + amount_element("LineExtensionAmount", l.net) +
               "<cac:Item><cbc:Name>" + x(l.description) +
               "</cbc:Name><cac:SellersItemIdentification><cbc:ID>" + x(l.code) +
               "</cbc:ID></cac:SellersItemIdentification>" + tax_category("ClassifiedTaxCategory", l.rate) +
               "</cac:Item><cac:Price>" + amount_element("PriceAmount", l.unit_price) +
               "</cac:Price></cac:" + line_element + ">";
    }
    out += "</" + root + ">";
    return out;
}

std::string mydata_detailed_form(const json& doc) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<InvoicesDoc xmlns=\"" + std::string(MYDATA_NS) +
           "\">" + mydata_invoice(doc) + "</InvoicesDoc>";
}

std::string broken_form(const json& doc, std::string_view form, std::string_view how) {
    const bool ubl = form == "EN16931";
    if (how == BROKEN_NOT_XML)
        return "<html><head><title>Σφάλμα</title></head><body><p>Το παραστατικό δεν βρέθηκε.<br></body>";
    if (how == BROKEN_WRONG_ROOT) {
        // Well-formed and naming the document, but neither of the forms asked for: an
        // order in UBL, myDATA's own answer to a query.
        if (ubl)
            return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Order xmlns=\"" + ubl_namespace("Order") +
                   "\"" + ubl_component_namespaces() + "><cbc:ID>" + x(field(doc, "mark")) +
                   "</cbc:ID><cbc:IssueDate>" + x(field(doc, "issue_date")) + "</cbc:IssueDate></Order>";
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<RequestedDoc xmlns=\"" + std::string(MYDATA_NS) +
               "\"><invoicesDoc>" + mydata_invoice(doc) + "</invoicesDoc></RequestedDoc>";
    }
    json other;
    if (how == BROKEN_OTHER_CLIENT)
        other = with(doc, OTHER_MARK, OTHER_AFM);
    else if (how == BROKEN_OTHER_DOCUMENT)
        other = with(doc, OTHER_MARK);
    else
        return {};
    return ubl ? ubl_form(other) : mydata_detailed_form(other);
}

}  // namespace kivotos::sim

// UBL 2.1 as EN 16931 uses it, with the Greek rules: the MARK and the invoice's link are
// additional document references marked "##M.AR.K##" and "##INVOICE|URL##", and a Greek
// issuer's document identifier is "ΑΦΜ|date|branch|type|series|number".
#include <string_view>

#include "common/strings.hpp"
#include "einvoice/decimal.hpp"
#include "einvoice/readers.hpp"
#include "einvoice/xml_nodes.hpp"

namespace kivotos::einvoice {
namespace {

// Both markers are matched against the whole description, letter case included; a description with
// further text around the marker does not count.
constexpr std::string_view MARK_REFERENCE = "##M.AR.K##";
constexpr std::string_view URL_REFERENCE = "##INVOICE|URL##";

// Leading and trailing blanks of the pieces the address is made of are dropped, empty
// pieces left out.
std::string joined(std::initializer_list<std::string> pieces, std::string_view separator) {
    std::string out;
    for (const std::string& piece : pieces) {
        if (piece.empty()) continue;
        // Written only after something is already in the output, so skipped pieces leave no
        // leading, trailing or doubled separator.
        if (!out.empty()) out += separator;
        out += piece;
    }
    return out;
}

std::string address_of(pugi::xml_node address) {
    if (!address) return {};
    const std::string street =
        joined({text(child(address, "StreetName")), text(child(address, "BuildingNumber"))}, " ");
    const std::string place =
        joined({text(child(address, "PostalZone")), text(child(address, "CityName"))}, " ");
    // Built in two levels, blanks within a part and commas between parts. Street "Main", number
    // "5", no additional street, postal code "10000" and city "Town" give "Main 5, 10000 Town"; a
    // part that is wholly missing leaves no comma behind.
    return joined({street, text(child(address, "AdditionalStreetName")), place,
                   text(child(address, "CountrySubentity"))},
                  ", ");
}

// The VAT scheme's CompanyID first (what EN 16931 calls the VAT identifier), then the
// Greek electronic address (a bare ΑΦΜ, scheme 9933), then the legal registration.
std::string party_afm(pugi::xml_node party) {
    std::string found;
    for_each_child(party, "PartyTaxScheme", [&](pugi::xml_node scheme) {
        // The first VAT scheme with a filled CompanyID wins. A scheme with another ID is passed
        // over, and one whose CompanyID is empty lets the search go on.
        if (found.empty() && text_at(scheme, {"TaxScheme", "ID"}) == "VAT")
            found = text(child(scheme, "CompanyID"));
    });
    // Each fallback runs only while nothing has been found, so the order of these steps is the
    // order of preference.
    if (found.empty()) {
        const pugi::xml_node endpoint = child(party, "EndpointID");
        if (std::string_view(endpoint.attribute("schemeID").value()) == "9933") found = text(endpoint);
    }
    if (found.empty()) found = text_at(party, {"PartyLegalEntity", "CompanyID"});
    if (found.empty()) found = text_at(party, {"PartyIdentification", "ID"});
    // Whichever source supplied the number, it passes through afm_of, so the prefix is handled
    // alike for all of them.
    return afm_of(found);
}

Party party_of(pugi::xml_node holder) {
    const pugi::xml_node party = child(holder, "Party");
    Party p;
    p.name = text_at(party, {"PartyName", "Name"});
    if (p.name.empty()) p.name = text_at(party, {"PartyLegalEntity", "RegistrationName"});
    p.afm = party_afm(party);
    p.country = text_at(party, {"PostalAddress", "Country", "IdentificationCode"});
    p.address = address_of(child(party, "PostalAddress"));
    return p;
}

Line line_of(pugi::xml_node line, std::string_view quantity_name) {
    Line l;
    l.number = text(child(line, "ID"));
    const pugi::xml_node item = child(line, "Item");
    const std::string name = text(child(item, "Name"));
    const std::string description = text(child(item, "Description"));
    // Avoids printing the same words twice: equal name and description appear once, and one alone
    // stands by itself. "Paper" with "A4 white" becomes "Paper - A4 white".
    l.description = description.empty() || description == name ? name
                    : name.empty()                             ? description
                                                               : name + " - " + description;
    l.item_code = text_at(item, {"SellersItemIdentification", "ID"});
    if (l.item_code.empty()) l.item_code = text_at(item, {"StandardItemIdentification", "ID"});
    const pugi::xml_node quantity = child(line, quantity_name);
    l.quantity = text(quantity);
    // The unit is an attribute of the quantity element, not a child. A missing quantity or
    // attribute reads as an empty string in pugixml, so the unit is then empty.
    l.unit = trim(quantity.attribute("unitCode").value());
    l.unit_price = text_at(line, {"Price", "PriceAmount"});
    l.net = text(child(line, "LineExtensionAmount"));
    l.vat_rate = text_at(item, {"ClassifiedTaxCategory", "Percent"});
    l.vat_amount = text_at(line, {"TaxTotal", "TaxAmount"});
    return l;
}

// The document's TaxTotal in its own currency: EN 16931 allows a second one, without
// subtotals, in the accounting currency.
pugi::xml_node document_tax_total(pugi::xml_node root, std::string_view currency) {
    // Both handles start null, which stands for "not found yet" in the loop below.
    pugi::xml_node first;
    pugi::xml_node matching;
    for_each_child(root, "TaxTotal", [&](pugi::xml_node total) {
        if (!first) first = total;
        const std::string_view id = child(total, "TaxAmount").attribute("currencyID").value();
        // A missing currency on either side counts as a match, since nothing contradicts it. For a
        // EUR document with totals in USD and then EUR, the second is chosen; if none matches, the
        // first is returned, and a null node if there is no TaxTotal.
        if (!matching && (currency.empty() || id.empty() || id == currency)) matching = total;
    });
    return matching ? matching : first;
}

}  // namespace

std::string afm_of(std::string_view vat_number) {
    std::string_view v = trim_view(vat_number);
    // The prefix goes only when nothing but digits follows it, in either letter case:
    // "el123456789" becomes "123456789", while "EL12A" and "GB123456789" stay whole. The length
    // test comes first so that a bare "EL" is not reduced to empty text.
    if (v.size() > 2 && (iequals_ascii(v.substr(0, 2), "EL") || iequals_ascii(v.substr(0, 2), "GR")) &&
        all_digits(v.substr(2)))
        v.remove_prefix(2);
    return std::string(v);
}

Document read_ubl(pugi::xml_node root, Form form) {
    const bool credit = form == Form::ubl_credit_note;
    Document d;
    d.form = form;
    d.id = text(child(root, "ID"));
    d.issue_date = text(child(root, "IssueDate"));
    d.due_date = text(child(root, "DueDate"));
    if (d.due_date.empty()) d.due_date = text_at(root, {"PaymentMeans", "PaymentDueDate"});
    d.type_code = text(child(root, credit ? "CreditNoteTypeCode" : "InvoiceTypeCode"));
    d.currency = text(child(root, "DocumentCurrencyCode"));

    // Only an identifier of exactly six pieces is taken apart, which also keeps the indexes below
    // in range. "123456789|01/02/2024|0|1.1|A|57" gives type 1.1, series A and number 57. Any
    // other identifier becomes the number as a whole, with type and series left empty.
    const std::vector<std::string> segments = split(d.id, '|');
    if (segments.size() == 6) {
        d.type = trim(segments[3]);
        d.series = trim(segments[4]);
        d.aa = trim(segments[5]);
    } else {
        d.aa = d.id;
    }

    // The references may come in any order. For each marker the first one that yields a value is
    // kept, and later ones do not overwrite it. The MARK stands in the reference's ID, the link in
    // its attachment.
    for_each_child(root, "AdditionalDocumentReference", [&](pugi::xml_node reference) {
        const std::string description = text(child(reference, "DocumentDescription"));
        if (description == MARK_REFERENCE && d.mark.empty()) d.mark = text(child(reference, "ID"));
        if (description == URL_REFERENCE && d.qr_url.empty())
            d.qr_url = text_at(reference, {"Attachment", "ExternalReference", "URI"});
    });

    d.issuer = party_of(child(root, "AccountingSupplierParty"));
    d.recipient = party_of(child(root, "AccountingCustomerParty"));

    const std::string_view line_name = credit ? "CreditNoteLine" : "InvoiceLine";
    const std::string_view quantity_name = credit ? "CreditedQuantity" : "InvoicedQuantity";
    for_each_child(root, line_name,
                   [&](pugi::xml_node line) { d.lines.push_back(line_of(line, quantity_name)); });

    // Chosen once, after the currency has been read, and used for both the breakdown rows and the
    // total VAT, so the two come from the same TaxTotal and do not mix currencies.
    const pugi::xml_node tax_total = document_tax_total(root, d.currency);
    for_each_child(tax_total, "TaxSubtotal", [&](pugi::xml_node subtotal) {
        const pugi::xml_node category = child(subtotal, "TaxCategory");
        d.vat.push_back({text(child(category, "Percent")), text(child(category, "ID")),
                         text(child(subtotal, "TaxableAmount")), text(child(subtotal, "TaxAmount"))});
    });

    const pugi::xml_node money = child(root, "LegalMonetaryTotal");
    // TaxExclusiveAmount is net of document-level allowances and charges, so it is preferred:
    // lines of 100 with an allowance of 10 state 90 here. The fallback is the sum of the lines
    // before those adjustments.
    d.totals.net = text(child(money, "TaxExclusiveAmount"));
    if (d.totals.net.empty()) d.totals.net = text(child(money, "LineExtensionAmount"));
    d.totals.vat = text(child(tax_total, "TaxAmount"));
    d.totals.gross = text(child(money, "TaxInclusiveAmount"));
    d.totals.payable = text(child(money, "PayableAmount"));
    add_other_amount(d.totals, OtherKind::allowances, text(child(money, "AllowanceTotalAmount")));
    add_other_amount(d.totals, OtherKind::charges, text(child(money, "ChargeTotalAmount")));
    add_other_amount(d.totals, OtherKind::prepaid, text(child(money, "PrepaidAmount")));
    return d;
}

}  // namespace kivotos::einvoice

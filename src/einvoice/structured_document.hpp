#pragma once
// The structured form of an invoice that a provider serves beside its PDF: a UBL 2.1
// Invoice or CreditNote (EN 16931, with the Greek rules for the MARK and the invoice's
// link) or myDATA's detailed InvoicesDoc. Both are read into one record: what the PDF
// made from it shows, and what the index and the period report take from it.
//
// Every value is text as the document writes it (amounts with a decimal point), trimmed;
// empty where the document does not give it. The bytes come from a provider: they are
// hostile input, and nothing here interprets them beyond reading.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivotos::einvoice {

enum class Form {
    ubl_invoice,      // UBL 2.1 Invoice (EN 16931), a provider's "/EN16931" form
    ubl_credit_note,  // UBL 2.1 CreditNote, the same form of a credit note
    mydata_detailed,  // myDATA's detailed InvoicesDoc, a provider's "/myDATA" form
};

struct Party {
    std::string name;
    // The ΑΦΜ: for a Greek VAT number the digits without the "EL" prefix; another
    // country's number as written.
    std::string afm;
    std::string country;  // ISO 3166 code as written
    std::string address;  // street and number, postal code and city, as written
};

struct Line {
    std::string number;
    std::string description;
    std::string item_code;
    std::string quantity;
    std::string unit;        // the form's own unit code (UN/ECE for UBL, 1..7 for myDATA)
    std::string unit_price;  // empty in myDATA's form, which has none
    std::string net;
    std::string vat_rate;    // percent ("24"); empty when the document gives no rate
    std::string vat_amount;  // empty where the line does not state it (EN 16931 lines)
};

// One row of the VAT breakdown per rate.
struct VatRate {
    std::string rate;      // percent; empty for a category without a rate
    std::string category;  // UBL category code (S, Z, E, AE, ...) or myDATA's vatCategory
    std::string taxable;
    std::string vat;
};

// Amounts beside net, VAT and gross that the document states and that are not zero.
enum class OtherKind { withheld, fees, stamp_duty, other_taxes, deductions, allowances, charges, prepaid };
struct OtherAmount {
    OtherKind kind;
    std::string amount;
};

struct Totals {
    std::string net;
    std::string vat;
    std::string gross;
    std::string payable;  // the amount due (UBL's PayableAmount; myDATA's gross value)
    std::vector<OtherAmount> other;
};

struct Document {
    Form form = Form::ubl_invoice;
    std::string mark;  // the MARK the document states
    std::string id;    // UBL's document identifier as written (empty for myDATA)
    std::string series;
    std::string aa;          // the document's number within its series
    std::string issue_date;  // YYYY-MM-DD
    std::string due_date;
    std::string type;       // myDATA's type code (1.1, 5.2, ...) where the document gives it
    std::string type_code;  // UBL's type code (380, 381, ...)
    std::string currency;
    Party issuer;
    Party recipient;
    std::vector<Line> lines;
    std::vector<VatRate> vat;  // in the document's order (myDATA: summed from the lines)
    Totals totals;
    std::string qr_url;  // the invoice's own link (UBL ##INVOICE|URL##, myDATA qrCodeUrl)
};

enum class Verdict {
    accepted,
    not_xml,           // not well-formed XML
    wrong_root,        // well-formed, but not one of the three documents
    not_the_clients,   // names neither the document's MARK nor the client's ΑΦΜ
    another_document,  // the client's, but it states another MARK than this document's
};

struct Reading {
    Verdict verdict = Verdict::not_xml;
    // What was wrong, for a log line: the parser's complaint, or the root found.
    std::string detail;
    std::optional<Document> document;  // set when the document could be read
};

// Reads the bytes as one of the three forms (verdicts accepted, not_xml, wrong_root).
Reading read_structured_document(std::string_view bytes);

// Reads and checks before filing: the verdict is accepted only for a document that
// names the document's MARK or the client's ΑΦΜ, by the rule the PDF check uses
// (anywhere in its text), and that states no other MARK than this document's. `document` is kept for a
// refused one that could be read.
Reading check_structured_document(std::string_view bytes, std::string_view afm, std::string_view mark);

// A short Greek text of a verdict for log lines ("δεν είναι XML", ...).
std::string_view verdict_text(Verdict verdict);

// The form's name as the provider's address calls it ("EN16931" or "myDATA").
std::string_view form_name(Form form);

}  // namespace kivotos::einvoice

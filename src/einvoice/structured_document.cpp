#include <optional>
#include <string>

#include "common/document_text.hpp"
#include "common/strings.hpp"
#include "einvoice/decimal.hpp"
#include "einvoice/readers.hpp"
#include "einvoice/structured_document.hpp"
#include "einvoice/xml_nodes.hpp"

namespace kivotos::einvoice {
namespace {

constexpr std::string_view UBL_INVOICE_NS = "urn:oasis:names:specification:ubl:schema:xsd:Invoice-2";
constexpr std::string_view UBL_CREDIT_NOTE_NS = "urn:oasis:names:specification:ubl:schema:xsd:CreditNote-2";
constexpr std::string_view MYDATA_NS = "http://www.aade.gr/myDATA/invoice/v1.0";

// The first element of the tree: comments, processing instructions and a DOCTYPE may
// stand before it.
pugi::xml_node root_element(const pugi::xml_document& xml) {
    for (pugi::xml_node n = xml.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element) return n;
    return {};
}

// Every text of the document joined by blanks: what the content rule is asked about,
// as a PDF's text is.
std::string document_text(pugi::xml_document& xml) {
    struct Collect : pugi::xml_tree_walker {
        std::string text;
        bool for_each(pugi::xml_node& node) override {
            if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
                text += node.value();
                text += ' ';
            }
            return true;
        }
    } collect;
    xml.traverse(collect);
    return std::move(collect.text);
}

Reading refused(Verdict verdict, std::string detail) {
    Reading r;
    r.verdict = verdict;
    r.detail = std::move(detail);
    return r;
}

std::string root_description(pugi::xml_node root) {
    const std::string ns = namespace_of(root);
    return "<" + std::string(local_name(root)) + ">" + (ns.empty() ? "" : " (" + ns + ")");
}

// The document read from a parsed tree, or the refusal of its root.
Reading read_tree(const pugi::xml_document& xml) {
    const pugi::xml_node root = root_element(xml);
    if (!root) return refused(Verdict::not_xml, "no element");
    const std::string_view name = local_name(root);
    const std::string ns = namespace_of(root);
    Reading r;
    r.verdict = Verdict::accepted;
    if (name == "Invoice" && ns == UBL_INVOICE_NS) {
        r.document = read_ubl(root, Form::ubl_invoice);
    } else if (name == "CreditNote" && ns == UBL_CREDIT_NOTE_NS) {
        r.document = read_ubl(root, Form::ubl_credit_note);
    } else if (name == "InvoicesDoc" && ns == MYDATA_NS) {
        const pugi::xml_node invoice = child(root, "invoice");
        if (!invoice) return refused(Verdict::wrong_root, "<InvoicesDoc> without an <invoice>");
        r.document = read_mydata_detailed(invoice);
    } else {
        return refused(Verdict::wrong_root, root_description(root));
    }
    return r;
}

// Parses the bytes into `xml`; the refusal when they are not well-formed XML.
std::optional<Reading> parse(std::string_view bytes, pugi::xml_document& xml) {
    const pugi::xml_parse_result parsed = xml.load_buffer(bytes.data(), bytes.size());
    if (parsed) return std::nullopt;
    return refused(Verdict::not_xml,
                   std::string(parsed.description()) + " at byte " + std::to_string(parsed.offset));
}

}  // namespace

void add_other_amount(Totals& totals, OtherKind kind, const std::string& amount) {
    const auto value = parse_decimal(amount);
    if (!amount.empty() && !(value && value->millionths == 0)) totals.other.push_back({kind, amount});
}

Reading read_structured_document(std::string_view bytes) {
    pugi::xml_document xml;
    if (auto refusal = parse(bytes, xml)) return std::move(*refusal);
    return read_tree(xml);
}

Reading check_structured_document(std::string_view bytes, std::string_view afm, std::string_view mark) {
    pugi::xml_document xml;
    if (auto refusal = parse(bytes, xml)) return std::move(*refusal);
    Reading r = read_tree(xml);
    if (r.verdict != Verdict::accepted) return r;
    if (!names_mark_or_afm(document_text(xml), afm, mark)) {
        r.verdict = Verdict::not_the_clients;
        return r;
    }
    // The client's, yet it states a MARK of its own that is not this document's: another
    // of the client's documents (MARKs are numbers; an "unknown_" name is no MARK).
    const std::string_view wanted = trim_view(mark);
    if (all_digits(wanted) && all_digits(r.document->mark) && r.document->mark != wanted) {
        r.verdict = Verdict::another_document;
        r.detail = "MARK " + r.document->mark;
    }
    return r;
}

std::string_view verdict_text(Verdict verdict) {
    switch (verdict) {
        case Verdict::accepted:
            return "δεκτό";
        case Verdict::not_xml:
            return "δεν είναι XML";
        case Verdict::wrong_root:
            return "δεν είναι παραστατικό UBL ή myDATA";
        case Verdict::another_document:
            return "είναι άλλο παραστατικό (άλλος MARK)";
        case Verdict::not_the_clients:
            return "δεν αναφέρει ούτε το ΑΦΜ του πελάτη ούτε τον MARK";
    }
    return "";
}

std::string_view form_name(Form form) {
    return form == Form::mydata_detailed ? "myDATA" : "EN16931";
}

}  // namespace kivotos::einvoice

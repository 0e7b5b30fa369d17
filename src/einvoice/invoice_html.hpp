#pragma once
// Our own A4 page of an invoice, made from its structured document when the provider
// gives no PDF: issuer, recipient, numbers, dates, lines, VAT per rate, totals, the
// MARK and the invoice's link, under a visible mark that it was made from the
// structured data. Every text of the document is escaped: it comes from the provider.
// The page needs nothing from outside (inline styles, no script, no image) and says so
// to the browser (its content policy forbids every load).
#include <string>
#include <string_view>

#include "einvoice/structured_document.hpp"

namespace kivotos::einvoice {

// `type_label`: the title, when the caller has one; otherwise the Greek name of the
// document's myDATA type (invoice_types.hpp), or else the form's own kind.
std::string invoice_html(const Document& document, std::string_view type_label = {});

// Text for HTML content or a quoted attribute: & < > " ' escaped, broken UTF-8
// replaced, control characters turned into blanks.
std::string html_escape(std::string_view text);

}  // namespace kivotos::einvoice

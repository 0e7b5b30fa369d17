#pragma once
// The readers of the two forms, each from the element that holds the document.
#include <pugixml.hpp>

#include "einvoice/structured_document.hpp"

namespace kivotos::einvoice {

// A UBL 2.1 Invoice or CreditNote root (`form` says which).
Document read_ubl(pugi::xml_node root, Form form);

// The <invoice> element of myDATA's detailed InvoicesDoc.
Document read_mydata_detailed(pugi::xml_node invoice);

// Keeps an amount the document states beside the totals, unless it is zero.
void add_other_amount(Totals& totals, OtherKind kind, const std::string& amount);

// A Greek VAT number without its "EL" (or "GR") prefix; any other text as it is.
std::string afm_of(std::string_view vat_number);

}  // namespace kivotos::einvoice

#pragma once
// The readers of the two forms, each from the element that holds the document.
#include <pugixml.hpp>

#include "einvoice/structured_document.hpp"

namespace kivotos::einvoice {

// A UBL 2.1 Invoice or CreditNote root (`form` says which). ubl_reader.cpp.
Document read_ubl(pugi::xml_node root, Form form);

// The <invoice> element of myDATA's detailed InvoicesDoc. mydata_reader.cpp.
Document read_mydata_detailed(pugi::xml_node invoice);

// Keeps an amount the document states beside the totals, unless it is zero.
// structured_document.cpp.
void add_other_amount(Totals& totals, OtherKind kind, const std::string& amount);

// A Greek VAT number without its "EL" (or "GR") prefix; any other text as it is.
// ubl_reader.cpp.
std::string afm_of(std::string_view vat_number);

}  // namespace kivotos::einvoice

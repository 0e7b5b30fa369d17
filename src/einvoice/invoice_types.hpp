#pragma once
// myDATA invoice type codes with their Greek labels (the period report, the search and
// the PDF made from a structured document name a type by them).
#include <array>
#include <string_view>
#include <utility>

namespace kivotos::einvoice {

using InvoiceType = std::pair<std::string_view, std::string_view>;  // code, label

extern const std::array<InvoiceType, 45> INVOICE_TYPES;

// The label of a code matched as exact text (13.30 is not 13.3); empty when unknown.
std::string_view invoice_type_name(std::string_view code);

}  // namespace kivotos::einvoice

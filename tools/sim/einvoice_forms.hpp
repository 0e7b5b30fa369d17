#pragma once
// The structured forms a provider serves beside a document's PDF, built from a scenario
// DOC (README: "E-invoice forms"): UBL 2.1 after the public structure of EN 16931 with
// the Greek rules (the MARK and the invoice's link as additional document references,
// the six-part identifier), and myDATA's detailed InvoicesDoc after its schema; and the
// broken answers a scenario can ask for instead of either.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kivotos::sim {

// The ways a scenario can break a structured form.
inline constexpr std::string_view BROKEN_NOT_XML = "not_xml";            // an HTML error page
inline constexpr std::string_view BROKEN_WRONG_ROOT = "wrong_root";      // well-formed, another document kind
inline constexpr std::string_view BROKEN_OTHER_CLIENT = "other_client";  // another client's document
inline constexpr std::string_view BROKEN_OTHER_DOCUMENT = "other_document";  // the client's, another MARK

// The MARK and recipient ΑΦΜ of the documents the broken forms stand in with.
inline constexpr std::string_view OTHER_MARK = "499999999999999";
inline constexpr std::string_view OTHER_AFM = "099999990";

// The namespace of a UBL 2.1 document ("Invoice", "CreditNote", "Order") or component
// set ("CommonBasicComponents"), as the root's xmlns names it.
std::string ubl_namespace(std::string_view name);

// UBL Invoice (or CreditNote when the DOC's einvoice member says "credit_note": true).
std::string ubl_form(const nlohmann::json& doc);
// myDATA's detailed InvoicesDoc of the DOC.
std::string mydata_detailed_form(const nlohmann::json& doc);

// The body the provider answers for a form ("EN16931" or "myDATA") broken in the way
// `how` names; empty for an unknown way.
std::string broken_form(const nlohmann::json& doc, std::string_view form, std::string_view how);

}  // namespace kivotos::sim

#pragma once
// Namespace-free, case-insensitive access to the fields of a myDATA document element.
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace kivotos::pdf {

// The element's name without namespace prefix ("icls:amount" -> "amount",
// "{ns}amount" -> "amount").
std::string_view local_tag(pugi::xml_node element);

// The first element, in document order, among `element` and its descendants whose
// local_tag equals `lower_name` without regard to case; a null node when none.
pugi::xml_node find_field(pugi::xml_node element, std::string_view lower_name);

// The element's text trimmed of surrounding white space (empty for a null node).
std::string field_text(pugi::xml_node element);

}  // namespace kivotos::pdf

#pragma once
// Walking a structured document by the local names of its elements. Both forms fix
// where each value sits (UBL's cac:/cbc: paths, myDATA's sequence), so values are read
// from children by path, never searched for anywhere below: a UBL document has a cbc:ID
// in almost every aggregate.
#include <initializer_list>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace kivotos::einvoice {

// The element's name without its prefix ("cbc:ID" -> "ID").
std::string_view local_name(pugi::xml_node element);

// The namespace the element's own prefix (or the default) is bound to on the element
// itself or an ancestor; empty when none is.
std::string namespace_of(pugi::xml_node element);

// The first child element of that local name (exact case), or a null node.
pugi::xml_node child(pugi::xml_node parent, std::string_view local);

// The element at a path of child names below `from`, each step the first such child.
pugi::xml_node at(pugi::xml_node from, std::initializer_list<std::string_view> path);

// The element's own text (every text and CDATA child, joined), trimmed; empty for a null node.
std::string text(pugi::xml_node element);

// text(at(from, path)).
std::string text_at(pugi::xml_node from, std::initializer_list<std::string_view> path);

// Calls `visit` for each child element of that local name, in document order.
template <typename Visit>
void for_each_child(pugi::xml_node parent, std::string_view local, Visit&& visit) {
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && local_name(c) == local) visit(c);
}

}  // namespace kivotos::einvoice

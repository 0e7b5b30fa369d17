#include "einvoice/xml_nodes.hpp"

#include <cstring>

#include "common/strings.hpp"

namespace kivotos::einvoice {

std::string_view local_name(pugi::xml_node element) {
    const char* name = element.name();
    const char* colon = std::strrchr(name, ':');
    return colon ? std::string_view(colon + 1) : std::string_view(name);
}

std::string namespace_of(pugi::xml_node element) {
    const std::string_view name = element.name();
    const auto colon = name.find(':');
    const std::string attribute = colon == std::string_view::npos
                                      ? std::string("xmlns")
                                      : "xmlns:" + std::string(name.substr(0, colon));
    for (pugi::xml_node n = element; n && n.type() == pugi::node_element; n = n.parent())
        if (const pugi::xml_attribute declared = n.attribute(attribute.c_str())) return declared.value();
    return {};
}

pugi::xml_node child(pugi::xml_node parent, std::string_view local) {
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && local_name(c) == local) return c;
    return {};
}

pugi::xml_node at(pugi::xml_node from, std::initializer_list<std::string_view> path) {
    pugi::xml_node n = from;
    for (std::string_view step : path) {
        if (!n) break;
        n = child(n, step);
    }
    return n;
}

std::string text(pugi::xml_node element) {
    std::string out;
    for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) out += c.value();
    return trim(out);
}

std::string text_at(pugi::xml_node from, std::initializer_list<std::string_view> path) {
    return text(at(from, path));
}

}  // namespace kivotos::einvoice

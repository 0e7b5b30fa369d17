#include "download_invoices/pdf/xml_fields.hpp"

#include <cstring>

namespace kivotos::pdf {

namespace {

bool equals_lower(std::string_view name, std::string_view lower_name) {
    if (name.size() != lower_name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower_name[i]) return false;
    }
    return true;
}

std::string_view local_of(const char* name) {
    std::string_view full(name, std::strlen(name));
    auto cut = full.find_last_of(":}");
    return cut == std::string_view::npos ? full : full.substr(cut + 1);
}

}  // namespace

std::string_view local_tag(pugi::xml_node element) { return local_of(element.name()); }

pugi::xml_node find_field(pugi::xml_node element, std::string_view lower_name) {
    if (!element) return {};
    if (element.type() == pugi::node_element && equals_lower(local_of(element.name()), lower_name)) return element;
    // Depth-first, document order, without recursion (documents may nest deeply).
    pugi::xml_node node = element.first_child();
    while (node && node != element) {
        if (node.type() == pugi::node_element && equals_lower(local_of(node.name()), lower_name)) return node;
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node != element && !node.next_sibling()) node = node.parent();
        if (node == element) break;
        node = node.next_sibling();
    }
    return {};
}

std::string field_text(pugi::xml_node element) {
    if (!element) return {};
    std::string_view text = element.child_value();
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    std::size_t begin = 0, end = text.size();
    while (begin < end && is_space(text[begin])) ++begin;
    while (end > begin && is_space(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}

}  // namespace kivotos::pdf

#include "download_invoices/pdf/xml_fields.hpp"

#include <cstring>

namespace kivotos::pdf {

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The name's local part (after the last ':' or '}') equals `lower_name` ignoring case.
// Compared from the end: this runs for every element of every lookup.
bool local_equals(const char* name, std::string_view lower_name) {
    const std::size_t length = std::strlen(name);
    const std::size_t want = lower_name.size();
    if (length < want || want == 0) return false;
    const char* tail = name + (length - want);
    if (length > want && tail[-1] != ':' && tail[-1] != '}') return false;
    for (std::size_t i = want; i-- > 0;)
        if (lower(tail[i]) != lower_name[i]) return false;
    return true;
}

// Looks for several names at once; pugixml's own traversal loop keeps the cost per
// visited node to one call, which matters because every document field is looked up
// this way.
struct FieldWalker : pugi::xml_tree_walker {
    const std::string_view* names = nullptr;
    std::size_t count = 0;
    pugi::xml_node* found = nullptr;
    std::size_t missing = 0;

    bool check(pugi::xml_node node) {
        const char* name = node.name();
        if (!*name) return true;  // text nodes
        for (std::size_t i = 0; i < count; ++i) {
            if (!found[i] && local_equals(name, names[i]) && node.type() == pugi::node_element) {
                found[i] = node;
                if (--missing == 0) return false;
            }
        }
        return true;
    }
    bool for_each(pugi::xml_node& node) override { return check(node); }
};

}  // namespace

std::string_view local_tag(pugi::xml_node element) {
    std::string_view full = element.name();
    for (std::size_t i = full.size(); i-- > 0;)
        if (full[i] == ':' || full[i] == '}') return full.substr(i + 1);
    return full;
}

pugi::xml_node find_field(pugi::xml_node element, std::string_view lower_name) {
    pugi::xml_node found;
    find_fields(element, &lower_name, 1, &found);
    return found;
}

void find_fields(pugi::xml_node element, const std::string_view* lower_names, std::size_t count,
                 pugi::xml_node* found) {
    for (std::size_t i = 0; i < count; ++i) found[i] = pugi::xml_node();
    if (!element || count == 0) return;
    FieldWalker walker;
    walker.names = lower_names;
    walker.count = count;
    walker.found = found;
    walker.missing = count;
    if (walker.check(element)) element.traverse(walker);
}

bool local_name_is(const char* name, std::string_view lower_name) { return local_equals(name, lower_name); }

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

#include "download_invoices/pdf/xml_fields.hpp"

#include <cstring>

namespace kivotos::pdf {

namespace {

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The part after the last ':' or '}' of a name, found in one scan.
std::string_view local_part(const char* name) {
    const char* local = name;
    const char* p = name;
    for (; *p; ++p)
        if (*p == ':' || *p == '}') local = p + 1;
    return std::string_view(local, static_cast<std::size_t>(p - local));
}

bool equals_lower(std::string_view local, std::string_view lower_name) {
    if (local.size() != lower_name.size() || local.empty()) return false;
    for (std::size_t i = 0; i < local.size(); ++i)
        if (lower(local[i]) != lower_name[i]) return false;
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
        const std::string_view local = local_part(name);
        for (std::size_t i = 0; i < count; ++i) {
            if (!found[i] && equals_lower(local, names[i]) && node.type() == pugi::node_element) {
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
    return local_part(element.name());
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

bool local_name_is(const char* name, std::string_view lower_name) {
    return equals_lower(local_part(name), lower_name);
}

bool local_tag_is(std::string_view local, std::string_view lower_name) {
    return equals_lower(local, lower_name);
}

std::string field_text(pugi::xml_node element) {
    if (!element) return {};
    std::string_view text = element.child_value();
    auto is_space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    std::size_t begin = 0, end = text.size();
    while (begin < end && is_space(text[begin])) ++begin;
    while (end > begin && is_space(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}

}  // namespace kivotos::pdf

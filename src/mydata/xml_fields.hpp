#pragma once
// Namespace-free, case-insensitive access to the fields of a myDATA document element.
#include <cstddef>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "common/strings.hpp"

namespace kivotos::mydata {

// The element's name without namespace prefix ("icls:amount" -> "amount",
// "{ns}amount" -> "amount").
std::string_view local_tag(pugi::xml_node element);

// The first element, in document order, among `element` and its descendants whose
// local_tag equals `lower_name` without regard to case; a null node when none.
pugi::xml_node find_field(pugi::xml_node element, std::string_view lower_name);

// find_field for several names in one walk: found[i] is the first element named
// lower_names[i] (null when none).
void find_fields(pugi::xml_node element, const std::string_view* lower_names, std::size_t count,
                 pugi::xml_node* found);

// One name for find_fields_within. With `within` set to the index of an earlier query,
// the field is looked for inside that query's element only (find_field on it).
struct FieldQuery {
    static constexpr int ANYWHERE = -1;
    std::string_view lower_name;
    int within = ANYWHERE;
};

// Every query answered in one walk of `element`: found[i] is what find_field would give
// for queries[i] (on `element`, or on found[within]; null when that is null). A document
// row reads a dozen fields, and one walk instead of a dozen is most of its cost.
void find_fields_within(pugi::xml_node element, const FieldQuery* queries, std::size_t count,
                        pugi::xml_node* found);

// The local part of an element name equals `lower_name` without regard to case.
bool local_name_is(const char* name, std::string_view lower_name);
// The same for a name of known length, compared from its end (no scan for the prefix),
// for walks that test every node; `lower_name` holds no ':' or '}'.
inline bool local_name_is(const char* name, std::size_t length, std::string_view lower_name) {
    if (lower_name.empty() || lower_name.size() > length) return false;
    const char* tail = name + (length - lower_name.size());
    if (tail != name && tail[-1] != ':' && tail[-1] != '}') return false;
    for (std::size_t i = 0; i < lower_name.size(); ++i) {
        const char c = tail[i];
        if (to_lower_ascii(c) != lower_name[i]) return false;
    }
    return true;
}

// The element's text trimmed of surrounding white space (empty for a null node).
std::string field_text(pugi::xml_node element);

}  // namespace kivotos::mydata

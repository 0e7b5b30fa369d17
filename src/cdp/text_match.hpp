#pragma once
// Matching accessible names the way people read them: case-insensitive with full
// Unicode case folding (Greek final sigma and accents as written), either as a
// contained text or as a searched regular expression.
#include <string>
#include <string_view>

namespace kivotos::cdp {

struct NameMatch {
    enum class Kind { contains, regex };
    Kind kind = Kind::contains;
    std::string text;  // UTF-8

    static NameMatch containing(std::string_view text) { return {Kind::contains, std::string(text)}; }
    static NameMatch pattern(std::string_view regex) { return {Kind::regex, std::string(regex)}; }
};

// Whether `name` matches. A regular expression that does not compile matches nothing.
bool name_matches(std::string_view name, const NameMatch& match);

// `haystack` contains `needle`, ignoring case (Unicode case folding).
bool contains_folded(std::string_view haystack, std::string_view needle);

}  // namespace kivotos::cdp

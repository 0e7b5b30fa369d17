#include "cdp/text_match.hpp"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <memory>

namespace kivotos::cdp {

namespace {
icu::UnicodeString folded(std::string_view text) {
    icu::UnicodeString s =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    s.foldCase(U_FOLD_CASE_DEFAULT);
    return s;
}
}  // namespace

bool contains_folded(std::string_view haystack, std::string_view needle) {
    if (needle.empty()) return true;
    return folded(haystack).indexOf(folded(needle)) >= 0;
}

bool name_matches(std::string_view name, const NameMatch& match) {
    if (match.kind == NameMatch::Kind::contains) return contains_folded(name, match.text);
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString pattern = icu::UnicodeString::fromUTF8(match.text);
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(pattern, UREGEX_CASE_INSENSITIVE, status));
    if (U_FAILURE(status) || !compiled) return false;
    icu::UnicodeString subject =
        icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
    std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(subject, status));
    if (U_FAILURE(status) || !matcher) return false;
    bool found = matcher->find(status);
    return U_SUCCESS(status) && found;
}

}  // namespace kivotos::cdp

#pragma once
// Small text helpers (ASCII rules only; Unicode-aware folding lives with the index).
#include <string>
#include <string_view>
#include <vector>

namespace kivotos {

// Without white space (blank, tab, CR, LF, vertical tab, form feed) at both ends.
std::string_view trim_view(std::string_view text);
std::string trim(std::string_view text);

constexpr char to_lower_ascii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string to_lower_ascii(std::string_view text);
std::string to_upper_ascii(std::string_view text);

// Equal but for the letter case of A to Z (the rule of header names, schemes and tags).
constexpr bool iequals_ascii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (to_lower_ascii(a[i]) != to_lower_ascii(b[i])) return false;
    return true;
}

// Every piece between separators (empty pieces kept).
std::vector<std::string> split(std::string_view text, char separator);
// Pieces trimmed, empty ones dropped ("a, ,b," gives a and b).
std::vector<std::string> split_trimmed(std::string_view text, char separator);
std::string join(const std::vector<std::string>& parts, std::string_view separator);

bool contains(std::string_view text, std::string_view part);
bool all_digits(std::string_view text);  // false for the empty text

}  // namespace kivotos

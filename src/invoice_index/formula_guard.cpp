#include "invoice_index/formula_guard.hpp"

namespace kivotos::index {
namespace {

constexpr std::size_t NET = 8, GROSS = 10;
constexpr char GUARD = '\'';

bool starts_formula(char c) {
    return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r';
}

// Nothing to look at further for most values: a digit, a letter, a Greek letter.
bool may_need_a_look(std::string_view text) {
    return !text.empty() && (starts_formula(text[0]) || text[0] == GUARD);
}

// "-12.50", "100", "0.5": what myDATA gives as an amount, which a spreadsheet reads as
// the number it is.
bool plain_number(std::string_view text) {
    std::size_t i = text.starts_with('-') ? 1 : 0;
    const std::size_t digits_from = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == digits_from) return false;
    if (i < text.size() && text[i] == '.') {
        const std::size_t decimals_from = ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        if (i == decimals_from) return false;
    }
    return i == text.size();
}

}  // namespace

bool needs_guard(std::size_t column, std::string_view value) {
    if (!may_need_a_look(value)) return false;
    const std::size_t first = value.find_first_not_of(GUARD);
    if (first == std::string_view::npos || !starts_formula(value[first])) return false;
    return !(first == 0 && column >= NET && column <= GROSS && plain_number(value));
}

void append_guarded(std::string& out, std::size_t column, std::string_view value) {
    if (needs_guard(column, value)) out += GUARD;
    out.append(value);
}

std::string_view unguarded_slow(std::size_t column, std::string_view stored) {
    const std::string_view value = stored.substr(1);
    return needs_guard(column, value) ? value : stored;
}

bool guarded_as_written_slow(std::size_t column, std::string_view stored) {
    const std::string_view value = unguarded(column, stored);
    return value.size() + (needs_guard(column, value) ? 1 : 0) == stored.size();
}

}  // namespace kivotos::index

/*
 * Reads, adds and prints amounts as whole millionths in a 64-bit integer, so no binary rounding
 * enters. parse_decimal keeps every value within LIMIT, add relies on that bound and keeps it for
 * the sum, and decimal_text turns the integer back into text.
 */
#include "einvoice/decimal.hpp"

#include "common/strings.hpp"

namespace kivotos::einvoice {
namespace {

constexpr std::int64_t SCALE = 1'000'000;
// The number of zeros in SCALE; the two must change together, or parsing and padding go wrong.
constexpr int SCALE_DIGITS = 6;
// A trillion: far above any invoice, far below where a sum could overflow.
constexpr std::int64_t LIMIT = 1'000'000'000'000 * SCALE;

bool digit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::optional<Decimal> parse_decimal(std::string_view text) {
    text = trim_view(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // "12.5" splits into "12" and "5". Either side may be missing, as in "12." or ".5", but not
    // both. A second point lands in the fraction and fails the digit test.
    const auto point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    if (whole.empty() && fraction.empty()) return std::nullopt;
    if (fraction.size() > SCALE_DIGITS) return std::nullopt;
    std::int64_t units = 0;
    for (char c : whole) {
        if (!digit(c)) return std::nullopt;
        units = units * 10 + (c - '0');
        // Tested after each digit, so a long row of digits is refused well before the integer
        // could overflow.
        if (units > LIMIT / SCALE) return std::nullopt;
    }
    units *= SCALE;
    std::int64_t step = SCALE;
    // For "12.5" the 12000000 units gain 5 times 100000, which makes 12500000.
    for (char c : fraction) {
        if (!digit(c)) return std::nullopt;
        step /= 10;
        units += (c - '0') * step;
    }
    // A whole part of exactly a trillion passes the test above, so a fraction on top of it is
    // caught here.
    if (units > LIMIT) return std::nullopt;
    return Decimal{negative ? -units : units};
}

std::optional<Decimal> add(Decimal a, Decimal b) {
    const std::int64_t sum = a.millionths + b.millionths;  // both within LIMIT: no overflow
    if (sum > LIMIT || sum < -LIMIT) return std::nullopt;
    return Decimal{sum};
}

std::string decimal_text(Decimal value, int min_decimals) {
    const bool negative = value.millionths < 0;
    const std::int64_t units = negative ? -value.millionths : value.millionths;
    std::string fraction = std::to_string(units % SCALE);
    // Puts back the leading zeros that to_string drops: 50000 millionths become "050000", hence
    // 0.05 and not 0.5.
    fraction.insert(0, SCALE_DIGITS - fraction.size(), '0');
    while (static_cast<int>(fraction.size()) > min_decimals && fraction.back() == '0') fraction.pop_back();
    std::string out = negative && units != 0 ? "-" : "";
    out += std::to_string(units / SCALE);
    if (!fraction.empty()) out += "." + fraction;
    return out;
}

}  // namespace kivotos::einvoice

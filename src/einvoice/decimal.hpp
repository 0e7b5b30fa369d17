#pragma once
// Exact decimal amounts for the sums a document leaves to its reader (myDATA's form
// gives VAT per line only) and for showing amounts: the text's own digits, never a
// binary fraction.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kivotos::einvoice {

// An amount in millionths.
struct Decimal {
    std::int64_t millionths = 0;
    friend bool operator==(Decimal, Decimal) = default;
};

// "-12.5", "+3", "0.000001", surrounding blanks allowed; nothing for any other text,
// for more than six decimals or for an amount beyond a trillion.
std::optional<Decimal> parse_decimal(std::string_view text);

// The sum; nothing when it would leave the range parse_decimal accepts.
std::optional<Decimal> add(Decimal a, Decimal b);

// With a decimal point, at least `min_decimals` decimals and no trailing zero beyond them
// (24 -> "24.00" with 2, "24" with 0; 0.125 -> "0.125").
std::string decimal_text(Decimal value, int min_decimals = 2);

}  // namespace kivotos::einvoice

#pragma once
// Amounts as myDATA writes them (text with a decimal point) turned into numbers or
// into Greek display text.
#include <optional>
#include <string>
#include <string_view>

namespace kivotos::period {

// The amount rounded to two decimals (exact ties to even, decided on the double's exact
// decimal value); empty text or text that is not a number gives 0.
double as_float(std::string_view text);

// The amount with exactly two decimals and a decimal comma, no thousands separator
// ("1234.5" gives "1234,50"); empty text gives empty text; text that is not a number
// comes back with every "." replaced by ",".
std::string gr_num(std::string_view text);

// "." between thousands and "," before two decimals: 1500000 gives "1.500.000,00".
std::string gr_thousands(double value);

// The text read as a finite number (surrounding white space allowed), or nothing.
std::optional<double> read_amount(std::string_view text);

}  // namespace kivotos::period

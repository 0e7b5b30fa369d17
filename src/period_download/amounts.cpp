#include "period_download/amounts.hpp"

#include <charconv>
#include <cmath>

#include "common/strings.hpp"

namespace kivotos::period {
namespace {

// Fixed-point text with two decimals. to_chars with a precision converts the exact
// binary value, so ties are decided on the true decimal expansion of the double.
std::string two_decimals(double value) {
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
    return std::string(buf, res.ptr);
}

}  // namespace

std::optional<double> read_amount(std::string_view text) {
    auto s = trim_view(text);
    if (s.empty()) return std::nullopt;
    bool plus = s.front() == '+';
    if (plus) s.remove_prefix(1);
    // from_chars would read a second sign, and hexadecimal or "inf"/"nan" are not amounts.
    if (s.empty() || (plus && s.front() == '-')) return std::nullopt;
    double value = 0;
    auto res = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    if (res.ec != std::errc{} || res.ptr != s.data() + s.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

double as_float(std::string_view text) {
    auto value = read_amount(text);
    if (!value) return 0.0;
    auto rounded = two_decimals(*value);
    double result = 0;
    std::from_chars(rounded.data(), rounded.data() + rounded.size(), result);
    return result;
}

std::string gr_num(std::string_view text) {
    if (text.empty()) return {};
    auto value = read_amount(text);
    std::string out = value ? two_decimals(*value) : std::string(text);
    for (auto& c : out)
        if (c == '.') c = ',';
    return out;
}

std::string gr_thousands(double value) {
    std::string fixed = two_decimals(value);
    std::string sign;
    if (!fixed.empty() && fixed.front() == '-') {
        sign = "-";
        fixed.erase(0, 1);
    }
    auto point = fixed.find('.');
    std::string whole = fixed.substr(0, point);
    std::string decimals = fixed.substr(point + 1);
    std::string grouped;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0) grouped += '.';
        grouped += whole[i];
    }
    return sign + grouped + "," + decimals;
}

}  // namespace kivotos::period

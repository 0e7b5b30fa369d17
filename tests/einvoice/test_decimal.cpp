/*
 * Checks the exact arithmetic for invoice amounts, held as whole millionths in 64 bits, so 24.00
 * is 24'000'000. parse_decimal and add give no value when the result cannot be held, and
 * decimal_text turns an amount back into text.
 */
#include <gtest/gtest.h>

#include "einvoice/decimal.hpp"

using namespace kivotos::einvoice;

namespace {

TEST(Decimal, ReadsAmountsExactly) {
    struct Case {
        const char* text;
        // Empty means the text must be refused, as for a seventh decimal, a comma or an exponent.
        std::optional<std::int64_t> millionths;
    } cases[] = {
        {"24", 24'000'000},
        {"24.00", 24'000'000},
        {" 0.1 ", 100'000},
        {"-12.5", -12'500'000},
        {"+3", 3'000'000},
        {".5", 500'000},
        {"7.", 7'000'000},
        {"0.000001", 1},
        {"0.0000001", {}},
        {"", {}},
        {".", {}},
        {"-", {}},
        {"1,5", {}},
        {"1e3", {}},
        {"12 34", {}},
        {"1000000000000", 1'000'000'000'000'000'000},
        {"1000000000000.01", {}},
        {"99999999999999999999", {}},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_decimal(c.text);
        ASSERT_EQ(parsed.has_value(), c.millionths.has_value()) << c.text;
        if (parsed) {
            EXPECT_EQ(parsed->millionths, *c.millionths) << c.text;
        }
    }
}

TEST(Decimal, SumsAndShows) {
    // 0.1 + 0.2 is 0.3 here, as on the invoice.
    EXPECT_EQ(decimal_text(*add(*parse_decimal("0.1"), *parse_decimal("0.2"))), "0.30");
    EXPECT_EQ(decimal_text(*add(*parse_decimal("43.20"), *parse_decimal("-50.20"))), "-7.00");
    // The limit is a rule, not an overflow: 1'000'000'000'001'000'000 millionths would still fit.
    EXPECT_FALSE(add(*parse_decimal("1000000000000"), *parse_decimal("1")).has_value());
    struct Case {
        const char* text;
        // Decimals are padded up to this number, and zeros beyond it are dropped: 6.50 with 0
        // shows 6.5.
        int min_decimals;
        const char* shown;
    } cases[] = {
        {"24", 2, "24.00"},   {"24", 0, "24"},   {"0.125", 2, "0.125"},       {"6.50", 0, "6.5"},
        {"-0.5", 2, "-0.50"}, {"-0", 2, "0.00"}, {"0.000001", 2, "0.000001"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decimal_text(*parse_decimal(c.text), c.min_decimals), c.shown) << c.text;
}

}  // namespace

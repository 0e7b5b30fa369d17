#include <gtest/gtest.h>

#include "period_download/amounts.hpp"

namespace kivotos::period {
namespace {

struct AmountCase {
    const char* text;
    double number;        // as_float
    const char* display;  // gr_num
};

TEST(Amounts, AsFloatAndGrNum) {
    const AmountCase cases[] = {
        {"439.04", 439.04, "439,04"},
        {"1234.5", 1234.50, "1234,50"},
        {"-12.3", -12.30, "-12,30"},
        {"+7", 7.0, "7,00"},
        {" 10.1 ", 10.10, "10,10"},
        {"1e3", 1000.0, "1000,00"},
        {"1500000", 1500000.0, "1500000,00"},
        {"", 0.0, ""},
        // Exact binary ties go to the even digit...
        {"0.125", 0.12, "0,12"},
        {"0.375", 0.38, "0,38"},
        {"-0.125", -0.12, "-0,12"},
        {"0.625", 0.62, "0,62"},
        {"2.5e-2", 0.03, "0,03"},  // 0.025 lies just above the tie
        // ...while decimal-looking ties are decided by the double's true value.
        {"2.675", 2.67, "2,67"},
        {"1.005", 1.00, "1,00"},
        {"0.135", 0.14, "0,14"},
        {"1.115", 1.11, "1,11"},
        // Text that is not a number: 0, and the text itself with commas for points.
        {"abc", 0.0, "abc"},
        {"12.34.56", 0.0, "12,34,56"},
        {"1,5", 0.0, "1,5"},
        {"nan", 0.0, "nan"},
        {"inf", 0.0, "inf"},
        {"0x10", 0.0, "0x10"},
        {"+-1", 0.0, "+-1"},
        {" ", 0.0, " "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(as_float(c.text), c.number);
        EXPECT_EQ(gr_num(c.text), c.display);
    }
}

TEST(Amounts, GreekThousands) {
    const std::pair<double, const char*> cases[] = {
        {1500000.0, "1.500.000,00"}, {0.0, "0,00"},       {999.995, "1.000,00"},         {1000.0, "1.000,00"},
        {-1234.5, "-1.234,50"},      {123.456, "123,46"}, {12345678.9, "12.345.678,90"},
    };
    for (const auto& [value, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(gr_thousands(value), text);
    }
}

}  // namespace
}  // namespace kivotos::period

/*
 * Checks that a type code finds its Greek name only as exact text, so 13.3 and 13.30 are different
 * types, and an unknown or padded code gives an empty name.
 */
#include <gtest/gtest.h>

#include "einvoice/invoice_types.hpp"

namespace kivotos::einvoice {
namespace {

TEST(InvoiceTypes, CodesMatchAsExactText) {
    EXPECT_EQ(invoice_type_name("1.1"), "Τιμολόγιο Πώλησης");
    EXPECT_EQ(invoice_type_name("13.3"), "Κοινόχρηστα");
    EXPECT_EQ(invoice_type_name("13.30"), "Παραστατικά Οντότητας ως Αναγράφονται (Δυναμικό)");
    EXPECT_EQ(invoice_type_name("17.2"), "Αποσβέσεις");
    EXPECT_EQ(invoice_type_name("1.10"), "");
    EXPECT_EQ(invoice_type_name(" 1.1"), "");
    EXPECT_EQ(invoice_type_name(""), "");
    EXPECT_EQ(INVOICE_TYPES.size(), 45u);
}

}  // namespace
}  // namespace kivotos::einvoice

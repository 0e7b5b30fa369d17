// Our invoice page: what it shows, and that a provider's text can never become markup.
#include <gtest/gtest.h>

#include "einvoice/einvoice_fixture.hpp"
#include "einvoice/invoice_html.hpp"
#include "einvoice/structured_document.hpp"

using namespace kivotos::einvoice;
using kivotos::test::einvoice_fixture;

namespace {

Document fixture_document(const std::string& name) {
    const Reading r = read_structured_document(einvoice_fixture(name));
    EXPECT_TRUE(r.document) << r.detail;
    return r.document.value_or(Document{});
}

bool has(const std::string& html, const std::string& part) {
    return html.find(part) != std::string::npos;
}

TEST(HtmlEscape, LeavesNoMarkupAndNoBrokenText) {
    struct Case {
        std::string text;
        std::string escaped;
    } cases[] = {
        {"ΧΑΡΤΙΚΑ & ΣΙΑ", "ΧΑΡΤΙΚΑ &amp; ΣΙΑ"},
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"\" onload=\"x", "&quot; onload=&quot;x"},
        {"it's", "it&#39;s"},
        {"line\nbreak\ttab\x01", "line break tab "},
        {"bad \xC3 byte", "bad \xEF\xBF\xBD byte"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(html_escape(c.text), c.escaped) << c.text;
}

TEST(InvoiceHtml, ShowsTheInvoiceWithGreekLabels) {
    const std::string html = invoice_html(fixture_document("ubl_invoice.xml"));
    for (const char* part : {
             "<html lang=\"el\">",
             "Από τα δομημένα στοιχεία του ηλεκτρονικού παραστατικού (UBL 2.1 / EN 16931)",  // the mark
             "<h1>Τιμολόγιο Πώλησης</h1>",  // its myDATA type, 1.1
             "M.AR.K 400001234567890",
             "ΧΑΡΤΙΚΑ &amp; ΑΝΑΛΩΣΙΜΑ Α.Ε.",
             "ΑΦΜ 094000017",
             "ΑΦΜ 094019245",
             "Λεωφ. Αλεξάνδρας 12, 11473 Αθήνα",
             "14/03/2026",  // dates as Greek readers write them
             "13/04/2026",
             "Χαρτί Α4 80gr - Χαρτί φωτοαντιγραφικό, 500 φύλλα",
             "<td class=\"n\">1,5</td><td class=\"u\">ώρες</td>",  // quantities and amounts with a decimal
                                                                   // comma
             "<td class=\"n\">12,00</td>",
             "ΦΠΑ ανά συντελεστή",
             "<td class=\"n\">13%</td><td>S (κανονικός)</td><td class=\"n\">53,85</td><td "
             "class=\"n\">7,00</td>",
             "<tr><td>Συνολική αξία</td><td class=\"n\">284,05</td></tr>",
             "<a href=\"https://provider.example/inv/8f3a?QrCode=ab12\">",
             "content=\"default-src 'none'; style-src 'unsafe-inline'\"",
         })
        EXPECT_TRUE(has(html, part)) << part;
    // Payable equal to gross is shown once; EN 16931 lines state no VAT of their own.
    EXPECT_FALSE(has(html, "Πληρωτέο"));
    EXPECT_FALSE(has(html, "Ποσό ΦΠΑ"));
}

TEST(InvoiceHtml, EachFormAndTheCallersTitle) {
    // The myDATA type names the page (1.1 here), unless the caller gives a title.
    const std::string mydata = invoice_html(fixture_document("mydata_detailed.xml"));
    EXPECT_TRUE(has(mydata, "(myDATA, αναλυτική μορφή)"));
    EXPECT_TRUE(has(mydata, "<h1>Τιμολόγιο Πώλησης</h1>"));
    EXPECT_TRUE(has(invoice_html(fixture_document("mydata_detailed.xml"), "Δελτίο & τιμολόγιο"),
                    "<h1>Δελτίο &amp; τιμολόγιο</h1>"));
    EXPECT_TRUE(has(mydata, "<td class=\"n\">24%</td><td>κατ. 1</td><td class=\"n\">180,00</td>"));
    EXPECT_TRUE(has(mydata, "<td class=\"n\">14,40</td>"));  // the line's own VAT
    EXPECT_FALSE(has(mydata, "Τιμή μονάδας"));               // a column the form never fills
    const std::string credit = invoice_html(fixture_document("ubl_credit_note.xml"));
    EXPECT_TRUE(has(credit, "<h1>Πιστωτικό Τιμολόγιο / Συσχετιζόμενο</h1>"));
    // Without a type the form's own kind; an unknown code is no title.
    Document untyped;
    untyped.form = Form::ubl_credit_note;
    untyped.type = "99.9";
    EXPECT_TRUE(has(invoice_html(untyped), "<h1>Πιστωτικό</h1>"));
    const std::string empty = invoice_html(Document{});
    EXPECT_TRUE(has(empty, "Το δομημένο παραστατικό δεν έχει γραμμές."));
}

TEST(InvoiceHtml, ProviderTextNeverBecomesMarkup) {
    Document d = fixture_document("ubl_invoice.xml");
    const std::string attack =
        "</td></tr></table><script>document.title='x'</script><img src=http://evil.localhost/>";
    d.issuer.name = attack;
    d.recipient.address = attack;
    d.lines[0].description = attack;
    d.lines[0].unit = "<blink>";
    d.lines[0].net = "1<2";
    d.vat[0].category = "<i>";
    d.series = "\"><style>body{display:none}</style>";
    d.totals.other.push_back({OtherKind::fees, "<u>5</u>"});
    d.qr_url = "javascript:alert(1)";
    const std::string html = invoice_html(d, "<h2>type</h2>");
    for (const char* tag :
         {"<script", "<img", "<blink", "<i>", "<u>", "<style>body", "<h2>type", "javascript:alert(1)\""})
        EXPECT_FALSE(has(html, tag)) << tag;
    EXPECT_TRUE(has(html, "&lt;script&gt;"));
    // A link that is no web address stays text.
    EXPECT_TRUE(has(html, "Σύνδεσμος QR: javascript:alert(1)</div>"));
    EXPECT_FALSE(has(html, "href=\"javascript"));
}

}  // namespace

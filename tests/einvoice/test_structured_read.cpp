// Reading the structured forms of an invoice, and the check before one is filed.
#include <gtest/gtest.h>

#include "einvoice/einvoice_fixture.hpp"
#include "einvoice/structured_document.hpp"
#include "einvoice_forms.hpp"

using namespace kivotos::einvoice;
using kivotos::test::einvoice_fixture;
using kivotos::test::FIXTURE_CLIENT_AFM;
using kivotos::test::FIXTURE_MARK;
using kivotos::test::replaced;

namespace {

// The reference points into the reading, so the caller must keep r alive while using it. Tests
// that pass a temporary copy the Document in the same statement, before the temporary is gone.
const Document& read_ok(const Reading& r) {
    EXPECT_EQ(r.verdict, Verdict::accepted) << r.detail;
    // Being static, this empty document outlives the call. A refused reading then shows up as
    // failed comparisons instead of a read through an empty optional.
    static const Document none;
    return r.document ? *r.document : none;
}

TEST(StructuredRead, ReadsTheFieldsOfEachForm) {
    struct Case {
        const char* file;
        Form form;
        const char* mark;
        const char* series;
        const char* aa;
        const char* date;
        const char* type;
        const char* issuer_name;
        std::size_t lines;
        const char* payable;
        // Empty where the document gives no such address, as in the credit note.
        const char* qr;
    } cases[] = {
        {"ubl_invoice.xml", Form::ubl_invoice, "400001234567890", "Α", "1842", "2026-03-14", "1.1",
         "ΧΑΡΤΙΚΑ & ΑΝΑΛΩΣΙΜΑ Α.Ε.", 3, "284.05", "https://provider.example/inv/8f3a?QrCode=ab12"},
        // No PartyName: the legal name stands in for it.
        {"ubl_credit_note.xml", Form::ubl_credit_note, "400001234567999", "ΠΙΣ", "77", "2026-03-20", "5.1",
         "ΧΑΡΤΙΚΑ ΚΑΙ ΑΝΑΛΩΣΙΜΑ Α.Ε.", 1, "24.80", ""},
        // A Greek issuer has no name in myDATA.
        {"mydata_detailed.xml", Form::mydata_detailed, "400001234567890", "Α", "1842", "2026-03-14", "1.1",
         "", 3, "284.05", "https://provider.example/inv/8f3a?QrCode=ab12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The reading needs a name of its own here because d refers to the document inside it.
        const Reading r = read_structured_document(einvoice_fixture(c.file));
        const Document& d = read_ok(r);
        EXPECT_EQ(d.form, c.form);
        EXPECT_EQ(d.mark, c.mark);
        EXPECT_EQ(d.series, c.series);
        EXPECT_EQ(d.aa, c.aa);
        // The issue date comes out as year-month-day from both the UBL and the myDATA form, so the
        // two can be compared as text.
        EXPECT_EQ(d.issue_date, c.date);
        EXPECT_EQ(d.type, c.type);
        EXPECT_EQ(d.issuer.name, c.issuer_name);
        EXPECT_EQ(d.issuer.afm, "094000017");  // "EL" dropped; the 9933 address bare
        EXPECT_EQ(d.recipient.afm, FIXTURE_CLIENT_AFM);
        EXPECT_EQ(d.lines.size(), c.lines);
        EXPECT_EQ(d.totals.payable, c.payable);
        EXPECT_EQ(d.qr_url, c.qr);
    }
}

TEST(StructuredRead, UblInvoiceInDetail) {
    const Document d = read_ok(read_structured_document(einvoice_fixture("ubl_invoice.xml")));
    // The id writes the date as 14/03/2026 while issue_date holds 2026-03-14. Its last three parts
    // are the type, series and aa that the table above expects for this file.
    EXPECT_EQ(d.id, "094000017|14/03/2026|0|1.1|Α|1842");
    EXPECT_EQ(d.type_code, "380");
    EXPECT_EQ(d.due_date, "2026-04-13");
    EXPECT_EQ(d.currency, "EUR");
    EXPECT_EQ(d.issuer.address, "Λεωφ. Αλεξάνδρας 12, 11473 Αθήνα");
    EXPECT_EQ(d.issuer.country, "GR");
    EXPECT_EQ(d.recipient.name, "ΛΟΓΙΣΤΙΚΟ ΓΡΑΦΕΙΟ ΠΑΠΑΔΟΠΟΥΛΟΥ");
    // This stops the test on a wrong count, since indexing past the end of the vector would be
    // undefined.
    ASSERT_EQ(d.lines.size(), 3u);
    const Line& first = d.lines[0];
    EXPECT_EQ(first.number, "1");
    EXPECT_EQ(first.description, "Χαρτί Α4 80gr - Χαρτί φωτοαντιγραφικό, 500 φύλλα");
    EXPECT_EQ(first.item_code, "ΧΑΡ-Α4-80");
    EXPECT_EQ(first.quantity, "10");
    EXPECT_EQ(first.unit, "C62");
    // Amounts are compared as text, so "12.00" and "12" would not be equal here even though they
    // are the same number.
    EXPECT_EQ(first.unit_price, "12.00");
    EXPECT_EQ(first.net, "120.00");
    EXPECT_EQ(first.vat_rate, "24");
    EXPECT_EQ(first.vat_amount, "");  // EN 16931 states VAT per rate, not per line
    EXPECT_EQ(d.lines[1].unit, "HUR");
    EXPECT_EQ(d.lines[2].description, "Βιβλίο «Λογιστική εταιρειών»");
    ASSERT_EQ(d.vat.size(), 2u);
    EXPECT_EQ(d.vat[0].rate, "24");
    EXPECT_EQ(d.vat[0].category, "S");
    EXPECT_EQ(d.vat[0].taxable, "180.00");
    EXPECT_EQ(d.vat[0].vat, "43.20");
    EXPECT_EQ(d.vat[1].rate, "13");
    EXPECT_EQ(d.vat[1].vat, "7.00");
    // The totals agree with the two rates: 180.00 + 53.85 is 233.85 net, 43.20 + 7.00 is 50.20
    // VAT, and together they make 284.05.
    EXPECT_EQ(d.totals.net, "233.85");
    EXPECT_EQ(d.totals.vat, "50.20");
    EXPECT_EQ(d.totals.gross, "284.05");
    EXPECT_TRUE(d.totals.other.empty());  // a prepaid amount of 0.00 is no amount
}

TEST(StructuredRead, MydataDetailedSumsVatPerCategory) {
    const Document d = read_ok(read_structured_document(einvoice_fixture("mydata_detailed.xml")));
    ASSERT_EQ(d.lines.size(), 3u);
    EXPECT_EQ(d.lines[1].description, "Τεχνική υποστήριξη");
    EXPECT_EQ(d.lines[1].quantity, "1.5");
    EXPECT_EQ(d.lines[1].vat_rate, "24");
    EXPECT_EQ(d.lines[1].vat_amount, "14.40");
    EXPECT_EQ(d.lines[1].unit_price, "");  // the form has none
    EXPECT_EQ(d.recipient.address, "54630 Θεσσαλονίκη");
    ASSERT_EQ(d.vat.size(), 2u);
    EXPECT_EQ(d.vat[0].category, "1");
    EXPECT_EQ(d.vat[0].rate, "24");
    EXPECT_EQ(d.vat[0].taxable, "180.00");
    // Two of the three lines are in category 1: the 14.40 checked above and 28.80 from the other
    // add up to 43.20.
    EXPECT_EQ(d.vat[0].vat, "43.20");
    EXPECT_EQ(d.vat[1].category, "2");
    EXPECT_EQ(d.vat[1].rate, "13");
    EXPECT_EQ(d.vat[1].taxable, "53.85");

    // A line amount that is no number leaves its category's sum unknown, never wrong.
    const std::string odd = replaced(einvoice_fixture("mydata_detailed.xml"), "<vatAmount>7.00</vatAmount>",
                                     "<vatAmount>επτά</vatAmount>");
    // The document is still accepted. Only the sum that needed the bad amount goes blank; the
    // taxable sum of the same category comes from other fields and stays 53.85.
    const Document o = read_ok(read_structured_document(odd));
    ASSERT_EQ(o.vat.size(), 2u);
    EXPECT_EQ(o.vat[1].taxable, "53.85");
    EXPECT_EQ(o.vat[1].vat, "");

    // Amounts beside the totals are kept when they are not zero.
    const std::string withheld =
        replaced(einvoice_fixture("mydata_detailed.xml"), "<totalWithheldAmount>0.00</totalWithheldAmount>",
                 "<totalWithheldAmount>20.00</totalWithheldAmount>");
    // With its original 0.00 this field would give no entry at all, so the single entry must come
    // from the changed amount.
    const Document w = read_ok(read_structured_document(withheld));
    ASSERT_EQ(w.totals.other.size(), 1u);
    EXPECT_EQ(w.totals.other[0].kind, OtherKind::withheld);
    EXPECT_EQ(w.totals.other[0].amount, "20.00");
}

// A form is recognised by the root's name together with its namespace, so an Invoice in the
// CreditNote namespace is refused although both are known. Text that does not parse, or that has
// no root element, is not_xml; a sound document with another root is wrong_root.
TEST(StructuredRead, TheRootDecidesTheForm) {
    const std::string ubl = einvoice_fixture("ubl_invoice.xml");
    struct Case {
        // Used only in failure messages, to tell the cases apart.
        std::string name;
        std::string bytes;
        Verdict verdict;
    } cases[] = {
        // A prefixed root is the same document as one in the default namespace.
        {"prefixed root", einvoice_fixture("ubl_credit_note.xml"), Verdict::accepted},
        {"byte-order mark", "\xEF\xBB\xBF" + ubl, Verdict::accepted},
        {"Invoice without namespace",
         replaced(ubl, "xmlns=\"" + kivotos::sim::ubl_namespace("Invoice") + "\"", ""), Verdict::wrong_root},
        {"Invoice in the CreditNote namespace", replaced(ubl, "xsd:Invoice-2\"", "xsd:CreditNote-2\""),
         Verdict::wrong_root},
        {"a UBL order", kivotos::sim::broken_form({{"mark", FIXTURE_MARK}}, "EN16931", "wrong_root"),
         Verdict::wrong_root},
        {"myDATA's answer to a query",
         kivotos::sim::broken_form({{"mark", FIXTURE_MARK}}, "myDATA", "wrong_root"), Verdict::wrong_root},
        {"InvoicesDoc without invoice",
         "<InvoicesDoc xmlns=\"http://www.aade.gr/myDATA/invoice/v1.0\"></InvoicesDoc>", Verdict::wrong_root},
        {"an HTML error page", kivotos::sim::broken_form({}, "EN16931", "not_xml"), Verdict::not_xml},
        {"empty", "", Verdict::not_xml},
        {"JSON", "{\"error\": \"not found\"}", Verdict::not_xml},
        {"cut short", ubl.substr(0, ubl.size() / 2), Verdict::not_xml},
        {"comment only", "<!-- nothing -->", Verdict::not_xml},
    };
    for (const auto& c : cases) {
        const Reading r = read_structured_document(c.bytes);
        EXPECT_EQ(r.verdict, c.verdict) << c.name << ": " << r.detail;
        // A document is present exactly when the verdict is accepted, so callers can test either
        // one. A refusal must also come with some detail.
        EXPECT_EQ(r.document.has_value(), c.verdict == Verdict::accepted) << c.name;
        if (c.verdict != Verdict::accepted) {
            EXPECT_FALSE(r.detail.empty()) << c.name;
        }
    }
    // For a wrong root the detail is the name of the element that was found, in angle brackets.
    EXPECT_EQ(read_structured_document("<Order/>").detail, "<Order>");
}

// A match on either the ΑΦΜ or the MARK is enough to make the document the client's. If the ΑΦΜ
// matches but both sides have a MARK and these differ, it is another document; if neither matches,
// it is not the client's. Two empty values match nothing, so they lead to a refusal rather than a
// pass.
TEST(StructuredCheck, FilesOnlyTheClientsOwnDocument) {
    const std::string ubl = einvoice_fixture("ubl_invoice.xml");
    const std::string mydata = einvoice_fixture("mydata_detailed.xml");
    // Taking out the label leaves the number in the description but no longer marks it as the
    // MARK, so the document counts as having none and its ΑΦΜ decides alone.
    const std::string no_mark =
        replaced(ubl, "<cbc:DocumentDescription>##M.AR.K##", "<cbc:DocumentDescription>");
    struct Case {
        std::string name;
        std::string bytes;
        // The values the caller expects, as opposed to those inside the bytes; blanks around them
        // must not matter.
        std::string afm;
        std::string mark;
        Verdict verdict;
    } cases[] = {
        {"UBL, both named", ubl, FIXTURE_CLIENT_AFM, FIXTURE_MARK, Verdict::accepted},
        {"myDATA, both named", mydata, FIXTURE_CLIENT_AFM, FIXTURE_MARK, Verdict::accepted},
        {"the ΑΦΜ alone", no_mark, FIXTURE_CLIENT_AFM, "400009999999999", Verdict::accepted},
        {"the MARK alone", ubl, "800111222", FIXTURE_MARK, Verdict::accepted},
        {"the values are trimmed", ubl, " 800111222 ", " " + FIXTURE_MARK + "\t", Verdict::accepted},
        {"another client's", ubl, "800111222", "400009999999999", Verdict::not_the_clients},
        {"another client's, myDATA", mydata, "800111222", "400009999999999", Verdict::not_the_clients},
        {"nothing to compare", ubl, "", "", Verdict::not_the_clients},
        {"the client's, another MARK", ubl, FIXTURE_CLIENT_AFM, "400009999999999", Verdict::another_document},
        // A document without a MARK of its own from myDATA is checked by its ΑΦΜ only.
        {"no MARK to compare", ubl, FIXTURE_CLIENT_AFM, "unknown_1767225600000", Verdict::accepted},
        {"not XML", "MARK " + FIXTURE_MARK + " ΑΦΜ " + FIXTURE_CLIENT_AFM, FIXTURE_CLIENT_AFM, FIXTURE_MARK,
         Verdict::not_xml},
        {"wrong root", kivotos::sim::broken_form({{"mark", FIXTURE_MARK}}, "EN16931", "wrong_root"),
         FIXTURE_CLIENT_AFM, FIXTURE_MARK, Verdict::wrong_root},
    };
    for (const auto& c : cases) {
        const Reading r = check_structured_document(c.bytes, c.afm, c.mark);
        EXPECT_EQ(r.verdict, c.verdict) << c.name << ": " << r.detail;
        // Every verdict reached here needs a text to show, accepted included.
        EXPECT_FALSE(verdict_text(r.verdict).empty());
    }
    // The detail gives the MARK found in the document, not the one asked for, so the message says
    // which document arrived.
    EXPECT_EQ(check_structured_document(ubl, FIXTURE_CLIENT_AFM, "400009999999999").detail,
              "MARK " + FIXTURE_MARK);
}

TEST(StructuredRead, TextsAreReadWhole) {
    // Escapes decoded, CDATA and text around a comment joined, blanks around trimmed.
    const std::string ubl =
        replaced(einvoice_fixture("ubl_invoice.xml"), "<cbc:Name>Τεχνική υποστήριξη</cbc:Name>",
                 "<cbc:Name>\n  Τεχνική <![CDATA[<υποστήριξη>]]><!-- x --> &amp; λοιπά </cbc:Name>");
    const Document d = read_ok(read_structured_document(ubl));
    ASSERT_EQ(d.lines.size(), 3u);
    // The pieces are "\n  Τεχνική ", "<υποστήριξη>" and " & λοιπά ". They are joined first and
    // trimmed after, so the inner blanks survive; trimming each piece would run the words
    // together. The angle brackets are plain text because they stood in CDATA.
    EXPECT_EQ(d.lines[1].description, "Τεχνική <υποστήριξη> & λοιπά");
}

TEST(StructuredRead, TheSimulatorsFormsReadBack) {
    // What kivotos-sim serves is what the readers read: fifty lines in both forms.
    nlohmann::json lines = nlohmann::json::array();
    for (int i = 1; i <= 50; ++i)
        lines.push_back({{"description", "Είδος αρ. " + std::to_string(i)},
                         {"quantity", "2"},
                         {"net", "10.00"},
                         {"vat_rate", i % 2 ? 24 : 13}});
    const nlohmann::json doc = {{"mark", FIXTURE_MARK},
                                {"issue_date", "2026-03-14"},
                                {"issuer_afm", "094000017"},
                                {"issuer_name", "ΠΡΟΜΗΘΕΥΤΗΣ Α.Ε."},
                                {"counterpart_afm", FIXTURE_CLIENT_AFM},
                                {"series", "Β"},
                                {"aa", "9"},
                                {"einvoice", {{"lines", lines}}}};
    // Both forms are built from the same JSON, so one set of expectations holds for the two of
    // them.
    for (const std::string& bytes : {kivotos::sim::ubl_form(doc), kivotos::sim::mydata_detailed_form(doc)}) {
        // The check is used instead of the plain read, so the recipient's ΑΦΜ and the MARK must
        // also come through the builders intact.
        const Reading r = check_structured_document(bytes, FIXTURE_CLIENT_AFM, FIXTURE_MARK);
        const Document& d = read_ok(r);
        EXPECT_EQ(d.mark, FIXTURE_MARK);
        EXPECT_EQ(d.series, "Β");
        EXPECT_EQ(d.aa, "9");
        // Needed before lines[49] is read below.
        ASSERT_EQ(d.lines.size(), 50u);
        EXPECT_EQ(d.lines[49].description, "Είδος αρ. 50");
        ASSERT_EQ(d.vat.size(), 2u);
        // Each rate has 25 lines of 10.00, which is 250.00, so this holds whichever rate comes
        // first.
        EXPECT_EQ(d.vat[0].taxable, "250.00");
        EXPECT_EQ(d.totals.net, "500.00");
        // The VAT is 60.00 at 24% plus 32.50 at 13%. Per line that is 2.40 and 1.30 with nothing
        // to round, so summing by line or by rate gives the same total in both forms.
        EXPECT_EQ(d.totals.vat, "92.50");
    }
}

}  // namespace

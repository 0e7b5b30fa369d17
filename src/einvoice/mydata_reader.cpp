// myDATA's detailed InvoicesDoc: one invoice with its lines. The form states VAT per
// line only, so the breakdown per rate is summed here, exactly, by VAT category.
#include <array>
#include <optional>
#include <string_view>

#include "einvoice/decimal.hpp"
#include "einvoice/readers.hpp"
#include "einvoice/xml_nodes.hpp"

namespace kivotos::einvoice {
namespace {

// myDATA's VAT categories and their rates (8: entries without VAT, no rate).
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> VAT_CATEGORY_RATES = {{
    {"1", "24"},
    {"2", "13"},
    {"3", "6"},
    {"4", "17"},
    {"5", "9"},
    {"6", "4"},
    {"7", "0"},
    {"8", ""},
    {"9", "3"},
    {"10", "4"},
}};

// The code is compared as exact text, so an unknown or missing category returns the same empty
// rate as category 8. Callers cannot tell these cases apart by the rate alone, which is why the
// breakdown also carries the category.
std::string rate_of(std::string_view category) {
    for (const auto& [code, rate] : VAT_CATEGORY_RATES)
        if (code == category) return std::string(rate);
    return {};
}

Party party_of(pugi::xml_node party) {
    Party p;
    p.name = text(child(party, "name"));
    p.afm = afm_of(text(child(party, "vatNumber")));
    p.country = text(child(party, "country"));
    const pugi::xml_node address = child(party, "address");
    std::string street = text(child(address, "street"));
    // A blank goes in only when there is a street before the number: "Main" and "5" give "Main 5",
    // while a number alone stands without a leading blank. The postal code and city below follow
    // the same rule.
    if (const std::string number = text(child(address, "number")); !number.empty())
        street += street.empty() ? number : " " + number;
    std::string place = text(child(address, "postalCode"));
    if (const std::string city = text(child(address, "city")); !city.empty())
        place += place.empty() ? city : " " + city;
    // The comma is written only between two filled halves. When either is empty, plain
    // concatenation yields the other one, or an empty address when both are.
    p.address = street.empty() || place.empty() ? street + place : street + ", " + place;
    return p;
}

// A running sum that becomes unknown (empty) as soon as one amount cannot be read.
struct Sum {
    // Starts at a known zero, since an empty value here means "unknown" and would make every later
    // sum unknown too.
    std::optional<Decimal> value = Decimal{};
    void add_text(const std::string& amount) {
        const auto parsed = parse_decimal(amount);
        // Once empty, the value stays empty whatever follows, so a partial sum is never shown as a
        // total. An empty result from add has the same effect as an amount that cannot be parsed.
        value = value && parsed ? add(*value, *parsed) : std::nullopt;
    }
    std::string text() const { return value ? decimal_text(*value) : std::string(); }
};

// Keyed by category and not by rate: categories 6 and 10 both stand for 4 percent but keep
// separate rows.
struct CategorySum {
    std::string category;
    Sum taxable;
    Sum vat;
};

}  // namespace

Document read_mydata_detailed(pugi::xml_node invoice) {
    Document d;
    d.form = Form::mydata_detailed;
    d.mark = text(child(invoice, "mark"));
    d.issuer = party_of(child(invoice, "issuer"));
    d.recipient = party_of(child(invoice, "counterpart"));
    const pugi::xml_node header = child(invoice, "invoiceHeader");
    d.series = text(child(header, "series"));
    d.aa = text(child(header, "aa"));
    d.issue_date = text(child(header, "issueDate"));
    d.type = text(child(header, "invoiceType"));
    d.currency = text(child(header, "currency"));

    // A vector searched in order, so the breakdown rows come out in the order in which their
    // categories first appear in the lines.
    std::vector<CategorySum> sums;
    for_each_child(invoice, "invoiceDetails", [&](pugi::xml_node row) {
        Line l;
        l.number = text(child(row, "lineNumber"));
        l.item_code = text(child(row, "itemCode"));
        l.description = text(child(row, "itemDescr"));
        l.quantity = text(child(row, "quantity"));
        l.unit = text(child(row, "measurementUnit"));
        l.net = text(child(row, "netValue"));
        const std::string category = text(child(row, "vatCategory"));
        l.vat_rate = rate_of(category);
        l.vat_amount = text(child(row, "vatAmount"));
        CategorySum* sum = nullptr;
        for (auto& s : sums)
            if (s.category == category) sum = &s;
        // emplace_back may move the elements, so the pointer holds only until the vector next
        // grows; it is looked up afresh for each row. Two lines of category 1 with nets 10.00 and
        // 5.50 share one entry, whose taxable sum is 15.50.
        if (!sum) sum = &sums.emplace_back(CategorySum{category, {}, {}});
        // Both sums must read the line before it is moved into d.lines below, which leaves its
        // strings unspecified.
        sum->taxable.add_text(l.net);
        sum->vat.add_text(l.vat_amount);
        d.lines.push_back(std::move(l));
    });
    for (const auto& s : sums)
        d.vat.push_back({rate_of(s.category), s.category, s.taxable.text(), s.vat.text()});

    const pugi::xml_node summary = child(invoice, "invoiceSummary");
    // The totals are taken as the summary states them and are not compared with the sums built
    // from the lines.
    d.totals.net = text(child(summary, "totalNetValue"));
    d.totals.vat = text(child(summary, "totalVatAmount"));
    d.totals.gross = text(child(summary, "totalGrossValue"));
    d.totals.payable = d.totals.gross;
    constexpr std::pair<std::string_view, OtherKind> OTHER[] = {
        {"totalWithheldAmount", OtherKind::withheld},     {"totalFeesAmount", OtherKind::fees},
        {"totalStampDutyAmount", OtherKind::stamp_duty},  {"totalOtherTaxesAmount", OtherKind::other_taxes},
        {"totalDeductionsAmount", OtherKind::deductions},
    };
    // These amounts are listed beside the totals and change none of them; payable stays equal to
    // gross. An amount that is empty or zero adds no entry, while one that cannot be parsed is
    // kept as written.
    for (const auto& [name, kind] : OTHER) add_other_amount(d.totals, kind, text(child(summary, name)));
    d.qr_url = text(child(invoice, "qrCodeUrl"));
    return d;
}

}  // namespace kivotos::einvoice

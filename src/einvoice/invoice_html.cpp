/*
 * Builds one self-contained HTML page from a structured document, for use where there is no PDF
 * from the provider. invoice_html appends the sections in reading order to a single string:
 * notice, title, facts, parties, lines, VAT, totals and footer. Text from the document passes
 * through html_escape once, either directly or inside helpers such as number, date and looked_up,
 * while fixed labels go in as they are. Empty values stay empty through the formatters, which is
 * how fact and total know to leave a row out.
 */
#include "einvoice/invoice_html.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "common/strings.hpp"
#include "common/utf8.hpp"
#include "einvoice/decimal.hpp"
#include "einvoice/invoice_types.hpp"

namespace kivotos::einvoice {
namespace {

// Embedded because the page's policy lets nothing but inline styles load. The table-header-group
// display repeats the column headings on each printed page, and break-inside keeps a row from
// being split between two.
constexpr std::string_view STYLE = R"(

* { box-sizing: border-box; }
body { font-family: "DejaVu Sans", "Segoe UI", Arial, sans-serif; font-size: 9.5pt; color: #111; margin: 0 3px; }
.made { border: 2px solid #a35200; color: #a35200; padding: 6px 10px; margin-bottom: 10px; font-weight: bold; }
.made small { display: block; font-weight: normal; color: #333; }
h1 { font-size: 16pt; margin: 4px 0 8px; }
h2 { font-size: 10.5pt; margin: 0 0 4px; border-bottom: 1px solid #999; }
.parties { display: flex; gap: 16px; margin: 8px 0; }
.parties section { flex: 1; border: 1px solid #ccc; padding: 6px 8px; }
table { border-collapse: collapse; width: 100%; margin: 6px 0; }
th, td { border: 1px solid #bbb; padding: 3px 5px; vertical-align: top; }
td { overflow-wrap: anywhere; }
th { background: #eee; text-align: left; font-size: 8.5pt; }
thead { display: table-header-group; }
tr { break-inside: avoid; }
td.n, td.u { text-align: right; white-space: nowrap; }
td.u { text-align: left; }
.facts td:nth-child(odd) { width: 19%; color: #444; }
.totals td:first-child { width: 55%; color: #444; }
.totals { width: 50%; margin-left: auto; }
.footer { margin-top: 10px; border-top: 1px solid #999; padding-top: 6px; overflow-wrap: anywhere; }
)";

// Where a code of either form names a unit we show by its Greek abbreviation.
constexpr std::array<std::pair<std::string_view, std::string_view>, 18> UNITS = {{
    {"C62", "τεμ."},
    {"H87", "τεμ."},
    {"EA", "τεμ."},
    {"XPP", "τεμ."},
    {"KGM", "kg"},
    {"LTR", "lt"},
    {"MTR", "m"},
    {"MTK", "m²"},
    {"MTQ", "m³"},
    {"HUR", "ώρες"},
    {"DAY", "ημέρες"},
    // myDATA's measurement units.
    {"1", "τεμ."},
    {"2", "kg"},
    {"3", "lt"},
    {"4", "m"},
    {"5", "m²"},
    {"6", "m³"},
    {"7", "τεμ."},
}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 7> UBL_VAT_CATEGORIES = {{
    {"S", "κανονικός"},
    {"Z", "μηδενικός"},
    {"E", "απαλλαγή"},
    {"AE", "αντίστροφη επιβάρυνση"},
    {"K", "ενδοκοινοτική"},
    {"G", "εξαγωγή"},
    {"O", "εκτός πεδίου ΦΠΑ"},
}};

// These labels reach the page unescaped through fact, so they must not contain markup characters.
// The return after the switch covers a value outside the enumeration.
std::string_view other_label(OtherKind kind) {
    switch (kind) {
        case OtherKind::withheld:
            return "Παρακρατήσεις";
        case OtherKind::fees:
            return "Τέλη";
        case OtherKind::stamp_duty:
            return "Χαρτόσημο";
        case OtherKind::other_taxes:
            return "Λοιποί φόροι";
        case OtherKind::deductions:
            return "Κρατήσεις";
        case OtherKind::allowances:
            return "Εκπτώσεις";
        case OtherKind::charges:
            return "Επιβαρύνσεις";
        case OtherKind::prepaid:
            return "Προκαταβολή";
    }
    return "";
}

// A number with a decimal comma and at least `min_decimals` decimals; text that is no
// number as it is.
std::string number(std::string_view text, int min_decimals) {
    // Missing stays missing: the cell is blank or the row left out, and no zero is made up.
    if (text.empty()) return {};
    // Nothing is rounded or grouped: with two decimals "1234.5" gives "1234,50" and "0.125" gives
    // "0,125". A text such as "1.234,50" does not parse and is shown as it stands.
    if (const auto value = parse_decimal(text)) {
        std::string shown = decimal_text(*value, min_decimals);
        for (char& c : shown)
            if (c == '.') c = ',';
        return shown;
    }
    return html_escape(text);
}

std::string amount(std::string_view text) {
    return number(text, 2);
}

// "24.00" -> "24%", "6.5" -> "6,5%".
std::string percent(std::string_view text) {
    // An empty rate must not leave a lone percent sign in the cell.
    return text.empty() ? std::string() : number(text, 0) + "%";
}

// YYYY-MM-DD -> DD/MM/YYYY; anything else as it is.
std::string date(std::string_view text) {
    // The length is tested first, so the positions that follow exist. Only the shape is checked:
    // "2024-03-05" gives "05/03/2024", while a date with a time after it stays unchanged.
    if (text.size() == 10 && text[4] == '-' && text[7] == '-' && all_digits(text.substr(0, 4)) &&
        all_digits(text.substr(5, 2)) && all_digits(text.substr(8, 2)))
        return std::string(text.substr(8, 2)) + "/" + std::string(text.substr(5, 2)) + "/" +
               std::string(text.substr(0, 4));
    return html_escape(text);
}

// An unknown code comes from the document and is therefore escaped; a label from the table is
// returned as it is. A linear search is enough for tables this short.
template <std::size_t N>
std::string looked_up(const std::array<std::pair<std::string_view, std::string_view>, N>& table,
                      std::string_view code) {
    for (const auto& [key, label] : table)
        if (key == code) return std::string(label);
    return html_escape(code);
}

std::string vat_category(const Document& d, std::string_view code) {
    if (code.empty()) return {};
    // The category codes of this form are not those of the UBL table, so the code is shown without
    // a lookup.
    if (d.form == Form::mydata_detailed) return "κατ. " + html_escape(code);
    const std::string label = looked_up(UBL_VAT_CATEGORIES, code);
    // looked_up returns the escaped code when it finds no label, and the comparison detects that:
    // "S" becomes "S (κανονικός)", while an unknown "X1" stays "X1" instead of "X1 (X1)".
    return label == html_escape(code) ? label : html_escape(code) + " (" + label + ")";
}

// Only web addresses become links: a "javascript:" or "file:" text stays text.
bool web_address(std::string_view url) {
    const std::string lower = to_lower_ascii(url.substr(0, 8));
    return lower.rfind("https://", 0) == 0 || lower.rfind("http://", 0) == 0;
}

// The most specific name wins: the caller's label, then the name of the document's type, then a
// general word for the form.
std::string title(const Document& d, std::string_view type_label) {
    if (!type_label.empty()) return html_escape(type_label);
    if (const std::string_view named = invoice_type_name(d.type); !named.empty()) return std::string(named);
    switch (d.form) {
        case Form::ubl_credit_note:
            return "Πιστωτικό";
        case Form::ubl_invoice:
            // A missing type code is treated like 380; any other code gets the neutral word, as
            // the document may not be a plain invoice.
            return d.type_code.empty() || d.type_code == "380" ? "Τιμολόγιο" : "Παραστατικό";
        case Form::mydata_detailed:
            return "Παραστατικό";
    }
    return "Παραστατικό";
}

std::string_view form_description(Form form) {
    return form == Form::mydata_detailed ? "myDATA, αναλυτική μορφή" : "UBL 2.1 / EN 16931";
}

// A row of label and value, left out when there is no value.
void fact(std::string& out, std::string_view label, const std::string& shown,
          std::string_view cell = "<td>") {
    if (shown.empty()) return;
    // Nothing is escaped here. Callers pass `shown` already escaped; a second pass would make the
    // entities themselves visible on the page.
    out += "<tr><td>";
    out += label;
    out += "</td>";
    out += cell;
    out += shown + "</td></tr>";
}

void total(std::string& out, std::string_view label, const std::string& value) {
    // The raw value may be passed, since amount escapes whatever is no number.
    fact(out, label, amount(value), "<td class=\"n\">");
}

void party(std::string& out, std::string_view heading, const Party& p) {
    // The box and its heading are written even for a party without data, so the two parties keep
    // their places side by side.
    out += "<section><h2>";
    out += heading;
    out += "</h2>";
    if (!p.name.empty()) out += "<div><b>" + html_escape(p.name) + "</b></div>";
    if (!p.afm.empty()) out += "<div>ΑΦΜ " + html_escape(p.afm) + "</div>";
    if (!p.address.empty()) out += "<div>" + html_escape(p.address) + "</div>";
    if (!p.country.empty()) out += "<div>Χώρα " + html_escape(p.country) + "</div>";
    out += "</section>";
}

void lines(std::string& out, const Document& d) {
    // A column the form never fills (unit prices in myDATA's, line VAT in EN 16931's) is left out.
    const bool prices =
        std::any_of(d.lines.begin(), d.lines.end(), [](const Line& l) { return !l.unit_price.empty(); });
    // One line with a value is enough for the column to appear; lines without one then get an
    // empty cell.
    const bool line_vat =
        std::any_of(d.lines.begin(), d.lines.end(), [](const Line& l) { return !l.vat_amount.empty(); });
    out +=
        "<h2>Γραμμές</h2><table class=\"lines\"><thead><tr><th>#</th><th>Κωδικός</th><th>Περιγραφή</th>"
        "<th>Ποσότητα</th><th>Μ.Μ.</th>";
    if (prices) out += "<th>Τιμή μονάδας</th>";
    out += "<th>Καθαρή αξία</th><th>ΦΠΑ %</th>";
    if (line_vat) out += "<th>Ποσό ΦΠΑ</th>";
    out += "</tr></thead><tbody>";
    for (const Line& l : d.lines) {
        // Missing values still produce their cells, otherwise the later cells of the row would
        // slide under the wrong headings.
        out += "<tr><td class=\"n\">" + html_escape(l.number) + "</td><td>" + html_escape(l.item_code) +
               "</td><td>" + html_escape(l.description) + "</td><td class=\"n\">" + number(l.quantity, 0) +
               "</td><td class=\"u\">" + (l.unit.empty() ? std::string() : looked_up(UNITS, l.unit)) +
               "</td>";
        // The conditions and their order must match those of the heading row above, or cells and
        // headings no longer line up.
        if (prices) out += "<td class=\"n\">" + amount(l.unit_price) + "</td>";
        out += "<td class=\"n\">" + amount(l.net) + "</td><td class=\"n\">" + percent(l.vat_rate) + "</td>";
        if (line_vat) out += "<td class=\"n\">" + amount(l.vat_amount) + "</td>";
        out += "</tr>";
    }
    // Without lines both optional columns are absent, so the heading has exactly the seven columns
    // that this cell spans.
    if (d.lines.empty()) out += "<tr><td colspan=\"7\">Το δομημένο παραστατικό δεν έχει γραμμές.</td></tr>";
    out += "</tbody></table>";
}

}  // namespace

std::string html_escape(std::string_view text) {
    // Invalid bytes are replaced first, because the page declares itself UTF-8 and the loop below
    // copies the bytes of longer characters unchanged.
    const std::string clean = utf8_replacing_invalid(text, "\xEF\xBF\xBD");
    std::string out;
    out.reserve(clean.size() + clean.size() / 8);
    for (const char c : clean) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            // Quotes are escaped as well, since the result is also used inside the href attribute
            // of the footer's link.
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                // Control characters, line breaks and tabs included, become blanks. The cast
                // matters where char is signed: the bytes of Greek letters would be negative
                // there, fall below 0x20 and turn into blanks too.
                out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c;
        }
    }
    return out;
}

std::string invoice_html(const Document& d, std::string_view type_label) {
    std::string out;
    // A rough size, about 400 bytes a line, that spares repeated growth; a longer page still fits.
    out.reserve(4096 + d.lines.size() * 400);
    // The policy blocks scripts, images, fonts and other outside content, so the page shows the
    // same with or without a network. The style element needs its 'unsafe-inline' exception.
    out +=
        "<!DOCTYPE html><html lang=\"el\"><head><meta charset=\"utf-8\">"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src "
        "'unsafe-inline'\">"
        "<title>MARK " +
        html_escape(d.mark) + "</title><style>";
    out += STYLE;
    out += "</style></head><body>";
    out += "<div class=\"made\">Από τα δομημένα στοιχεία του ηλεκτρονικού παραστατικού (";
    out += form_description(d.form);
    out +=
        ")<small>Η σελίδα φτιάχτηκε από το Kivotos, επειδή ο πάροχος δεν έδωσε PDF. Δεν είναι το PDF του "
        "παρόχου· τα στοιχεία είναι όπως τα γράφει το δομημένο αρχείο.</small></div>";
    out += "<h1>" + title(d, type_label) + "</h1>";

    // The order here is the order on the page. The identifier is listed only when it differs from
    // the number, so the same text does not appear twice.
    std::vector<std::pair<std::string_view, std::string>> facts = {
        {"M.AR.K (ΜΑΡΚ)", html_escape(d.mark)},
        {"Ημερομηνία έκδοσης", date(d.issue_date)},
        {"Σειρά", html_escape(d.series)},
        {"Αριθμός", html_escape(d.aa)},
        {"Ημερομηνία λήξης", date(d.due_date)},
        {"Τύπος myDATA", html_escape(d.type)},
        {"Κωδικός τύπου (UBL)", html_escape(d.type_code)},
        {"Νόμισμα", html_escape(d.currency)},
        {"Αναγνωριστικό", d.id != d.aa ? html_escape(d.id) : std::string()},
    };
    // Empty facts go before the pairing below, so that the rows fill up without gaps.
    std::erase_if(facts, [](const auto& f) { return f.second.empty(); });
    // Two facts to a row: the page keeps room for the lines.
    out += "<table class=\"facts\"><tbody>";
    for (std::size_t i = 0; i < facts.size(); i += 2) {
        out += "<tr>";
        for (std::size_t j = i; j < i + 2; ++j) {
            // Past the last fact an empty label and value are written. With five facts the third
            // row holds one fact and two blank cells, so each row keeps the four columns that the
            // stylesheet's odd-column rule counts on.
            out += "<td>";
            if (j < facts.size())
                out += std::string(facts[j].first) + "</td><td>" + facts[j].second;
            else
                out += "</td><td>";
            out += "</td>";
        }
        out += "</tr>";
    }
    out += "</tbody></table>";

    out += "<div class=\"parties\">";
    party(out, "Εκδότης", d.issuer);
    party(out, "Λήπτης", d.recipient);
    out += "</div>";

    lines(out, d);

    if (!d.vat.empty()) {
        out +=
            "<h2>ΦΠΑ ανά συντελεστή</h2><table "
            "class=\"vat\"><thead><tr><th>Συντελεστής</th><th>Κατηγορία</th>"
            "<th>Φορολογητέα αξία</th><th>ΦΠΑ</th></tr></thead><tbody>";
        for (const VatRate& v : d.vat)
            out += "<tr><td class=\"n\">" + percent(v.rate) + "</td><td>" + vat_category(d, v.category) +
                   "</td><td class=\"n\">" + amount(v.taxable) + "</td><td class=\"n\">" + amount(v.vat) +
                   "</td></tr>";
        out += "</tbody></table>";
    }

    out += "<table class=\"totals\"><tbody>";
    const Totals& t = d.totals;
    // Each amount is shown as the document gives it; nothing is summed or checked here. total
    // drops the rows whose amount is empty.
    total(out, "Καθαρή αξία", t.net);
    total(out, "ΦΠΑ", t.vat);
    for (const OtherAmount& o : t.other) total(out, other_label(o.kind), o.amount);
    total(out, "Συνολική αξία", t.gross);
    // Compared as text: the payable amount gets a row of its own only when it is written
    // differently from the gross.
    if (t.payable != t.gross) total(out, "Πληρωτέο", t.payable);
    out += "</tbody></table>";

    out += "<div class=\"footer\"><div>M.AR.K " + html_escape(d.mark) + "</div>";
    if (!d.qr_url.empty()) {
        // Escaped once and used both as link target and as visible text; web_address looks at the
        // raw address.
        const std::string shown = html_escape(d.qr_url);
        out += "<div>Σύνδεσμος QR: ";
        out += web_address(d.qr_url) ? "<a href=\"" + shown + "\">" + shown + "</a>" : shown;
        out += "</div>";
    }
    out += "</div></body></html>";
    return out;
}

}  // namespace kivotos::einvoice

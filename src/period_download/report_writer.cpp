#include "period_download/report_writer.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <tuple>

#include <xlsxwriter.h>

#include "common/output.hpp"
#include "common/strings.hpp"
#include "download_invoices/workbook_file.hpp"
#include "download_invoices/workbook_links.hpp"
#include "period_download/report_vat.hpp"
#include "platform/platform.hpp"

namespace kivotos::period {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view SHEET_NAME = "Παραστατικά";
constexpr std::string_view CREDIT_LINE = "Η αναφορά δημιουργήθηκε με το Kivotos.";
constexpr std::string_view AMOUNT_FORMAT = "#,##0.00";
constexpr std::string_view HELD_FILE_SUFFIX = " (νεο)";

constexpr std::array<std::string_view, 13> TITLES = {
    "Ημ/νία έκδοσης",  "MARK",        "Τύπος", "Περιγραφή τύπου", "Σειρά", "Α/Α", "ΑΦΜ εκδότη",
    "Επωνυμία εκδότη", "Καθαρή αξία", "ΦΠΑ",   "Σύνολο",          "PDF",   "Link"};
constexpr std::array<double, 13> WIDTHS = {13, 17, 7, 30, 10, 12, 12, 40, 12, 10, 12, 26, 60};

constexpr lxw_col_t COL_NET = 8, COL_VAT = 9, COL_GROSS = 10, COL_STATUS = 11, COL_LINK = 12;

// The VAT breakdown's sheet, beside the documents' when a structured e-invoice gives it.
constexpr std::string_view VAT_SHEET_NAME = "ΦΠΑ ανά συντελεστή";
constexpr std::array<std::string_view, 9> VAT_TITLES = {
    "Ημ/νία έκδοσης",   "MARK", "ΑΦΜ εκδότη", "Επωνυμία εκδότη", "Συντελεστής ΦΠΑ", "Κατηγορία ΦΠΑ",
    "Φορολογητέα αξία", "ΦΠΑ",  "Μορφή"};
constexpr std::array<double, 9> VAT_WIDTHS = {13, 17, 12, 40, 15, 14, 16, 12, 10};
constexpr lxw_col_t VAT_COL_RATE = 4, VAT_COL_CATEGORY = 5, VAT_COL_TAXABLE = 6, VAT_COL_VAT = 7;

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
    return text;
}

// A workbook given up on is freed, not closed: closing writes it out, and after a failed
// worksheet it adds a default one, which fails again and crashes the writer.
struct WorkbookDiscarder {
    void operator()(lxw_workbook* wb) const {
        if (wb) lxw_workbook_free(wb);
    }
};

void write_text(lxw_worksheet* ws, lxw_row_t row, lxw_col_t col, const std::string& text,
                lxw_format* format = nullptr) {
    if (text.empty()) return;
    worksheet_write_string(ws, row, col, text.c_str(), format);
}

std::string percent(const std::string& rate) {
    return rate.empty() ? std::string() : rate + "%";
}

// The breakdown's sheet: one row per rate of each document, then the rates' exact sums,
// then how many documents they cover, so that a partial breakdown never reads as the
// period's whole VAT.
void write_vat_sheet(lxw_worksheet* ws, const VatBreakdown& vat, std::size_t documents, lxw_format* bold,
                     lxw_format* amount, lxw_format* bold_amount, lxw_format* note) {
    for (lxw_col_t c = 0; c < VAT_TITLES.size(); ++c) {
        worksheet_write_string(ws, 0, c, std::string(VAT_TITLES[c]).c_str(), bold);
        worksheet_set_column(ws, c, c, VAT_WIDTHS[c], nullptr);
    }
    worksheet_freeze_panes(ws, 1, 0);
    std::vector<const VatLine*> lines;
    for (const VatLine& line : vat.lines) lines.push_back(&line);
    std::stable_sort(lines.begin(), lines.end(), [](const VatLine* a, const VatLine* b) {
        return std::tie(a->row->date, a->row->mark) < std::tie(b->row->date, b->row->mark);
    });
    lxw_row_t row = 1;
    for (const VatLine* line : lines) {
        write_text(ws, row, 0, line->row->date);
        write_text(ws, row, 1, line->row->mark);
        write_text(ws, row, 2, line->row->issuer_afm);
        write_text(ws, row, 3, replace_all(line->row->issuer_name, "&amp;", "&"));
        write_text(ws, row, VAT_COL_RATE, percent(line->rate));
        write_text(ws, row, VAT_COL_CATEGORY, line->category);
        worksheet_write_number(ws, row, VAT_COL_TAXABLE, as_float(line->taxable), amount);
        worksheet_write_number(ws, row, VAT_COL_VAT, as_float(line->vat), amount);
        write_text(ws, row, 8, line->form);
        ++row;
    }
    ++row;
    worksheet_write_string(ws, row++, 0, "ΣΥΝΟΛΑ ΑΝΑ ΣΥΝΤΕΛΕΣΤΗ", bold);
    auto sums = [&](const std::string& label, const std::string& rate, const std::string& category,
                    const std::string& taxable, const std::string& tax, lxw_format* text_format,
                    lxw_format* number_format) {
        write_text(ws, row, 0, label, text_format);
        write_text(ws, row, VAT_COL_RATE, percent(rate), text_format);
        write_text(ws, row, VAT_COL_CATEGORY, category, text_format);
        // Exact decimal sums, written as they are: their digits are the documents' own.
        worksheet_write_number(ws, row, VAT_COL_TAXABLE, read_amount(taxable).value_or(0), number_format);
        worksheet_write_number(ws, row, VAT_COL_VAT, read_amount(tax).value_or(0), number_format);
        ++row;
    };
    for (const VatTotal& total : vat.totals)
        sums("", total.rate, total.category, total.taxable, total.vat, nullptr, amount);
    sums("Σύνολο", "", "", vat.taxable, vat.vat, bold, bold_amount);
    ++row;
    const std::string covered =
        "Από " + std::to_string(vat.documents) + " από τα " + std::to_string(documents) +
        " παραστατικά: όσα έχουν δίπλα στο PDF το ηλεκτρονικό τους παραστατικό (MARK.xml)." +
        (vat.documents < documents ? " Τα υπόλοιπα δεν περιλαμβάνονται." : "");
    worksheet_write_string(ws, row, 0, covered.c_str(), note);
}

// Builds the whole workbook at `work_path`.
download::WorkbookSave build_workbook(const std::vector<ReportRow>& rows, const VatBreakdown& vat,
                                      const fs::path& work_path) {
    std::string file = platform::from_path(work_path);
    // Rows go out in order, so the streaming mode serves: each row is written out as it
    // ends, its texts inline, instead of every cell and a shared-string table kept in memory.
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    errno = 0;
    lxw_workbook* wb = workbook_new_opt(file.c_str(), &options);
    if (!wb) return download::writer_unavailable(errno);
    std::unique_ptr<lxw_workbook, WorkbookDiscarder> guard(wb);

    // Nothing when the streaming mode cannot make its work file.
    lxw_worksheet* ws = workbook_add_worksheet(wb, std::string(SHEET_NAME).c_str());
    if (!ws) return download::writer_unavailable(errno);
    lxw_format* bold = workbook_add_format(wb);
    format_set_bold(bold);
    lxw_format* amount = workbook_add_format(wb);
    format_set_num_format(amount, std::string(AMOUNT_FORMAT).c_str());
    lxw_format* bold_amount = workbook_add_format(wb);
    format_set_bold(bold_amount);
    format_set_num_format(bold_amount, std::string(AMOUNT_FORMAT).c_str());
    lxw_format* link = workbook_add_format(wb);
    format_set_font_color(link, 0x0563C1);
    format_set_underline(link, LXW_UNDERLINE_SINGLE);
    lxw_format* credit = workbook_add_format(wb);
    format_set_font_size(credit, 8);
    format_set_font_color(credit, 0x999999);

    for (lxw_col_t c = 0; c < TITLES.size(); ++c) {
        worksheet_write_string(ws, 0, c, std::string(TITLES[c]).c_str(), bold);
        worksheet_set_column(ws, c, c, WIDTHS[c], nullptr);
    }

    std::vector<const ReportRow*> ordered;
    ordered.reserve(rows.size());
    for (const auto& r : rows) ordered.push_back(&r);
    std::stable_sort(ordered.begin(), ordered.end(), [](const ReportRow* a, const ReportRow* b) {
        return std::tie(a->date, a->mark) < std::tie(b->date, b->mark);
    });

    // Set before the rows: in the streaming mode a row once passed can no longer be named.
    const auto count = static_cast<lxw_row_t>(ordered.size());
    worksheet_autofilter(ws, 0, 0, count, COL_LINK);
    worksheet_freeze_panes(ws, 1, 0);

    lxw_row_t row = 1;
    for (const ReportRow* r : ordered) {
        write_text(ws, row, 0, r->date);
        write_text(ws, row, 1, r->mark);
        write_text(ws, row, 2, r->type);
        write_text(ws, row, 3, r->type_name);
        write_text(ws, row, 4, r->series);
        write_text(ws, row, 5, r->aa);
        write_text(ws, row, 6, r->issuer_afm);
        write_text(ws, row, 7, replace_all(r->issuer_name, "&amp;", "&"));
        worksheet_write_number(ws, row, COL_NET, as_float(r->net), amount);
        worksheet_write_number(ws, row, COL_VAT, as_float(r->vat), amount);
        worksheet_write_number(ws, row, COL_GROSS, as_float(r->gross), amount);
        write_text(ws, row, COL_STATUS, r->status);
        if (!r->url.empty()) {
            bool linked = row <= download::MAX_SHEET_HYPERLINKS && download::hyperlink_allowed(r->url) &&
                          worksheet_write_url_opt(ws, row, COL_LINK, r->url.c_str(), link, r->url.c_str(),
                                                  nullptr) == LXW_NO_ERROR;
            if (!linked) write_text(ws, row, COL_LINK, r->url);
        }
        ++row;
    }

    const lxw_row_t last = count + 1;  // 1-based number of the last document row
    const lxw_row_t totals = count + 2;
    worksheet_set_row(ws, totals, LXW_DEF_ROW_HEIGHT, bold);
    worksheet_write_string(ws, totals, 0, ("ΣΥΝΟΛΑ (" + std::to_string(count) + " παραστατικά)").c_str(),
                           bold);
    for (lxw_col_t c : {COL_NET, COL_VAT, COL_GROSS}) {
        std::string letter(1, static_cast<char>('A' + c));
        std::string formula = "=SUM(" + letter + "2:" + letter + std::to_string(last) + ")";
        worksheet_write_formula(ws, totals, c, formula.c_str(), bold_amount);
    }
    worksheet_write_string(ws, totals + 2, 0, std::string(CREDIT_LINE).c_str(), credit);

    if (vat.documents > 0) {
        lxw_worksheet* vat_sheet = workbook_add_worksheet(wb, std::string(VAT_SHEET_NAME).c_str());
        if (!vat_sheet) return download::writer_unavailable(errno);
        lxw_format* note = workbook_add_format(wb);
        format_set_italic(note);
        write_vat_sheet(vat_sheet, vat, rows.size(), bold, amount, bold_amount, note);
    }
    return download::close_workbook(guard.release());
}

// A report that another program holds (or that is refused as such, a permission error)
// is written under the other name.
bool refused_as_held(const std::error_code& ec, const fs::path& path) {
    return platform::held_by_another_program(ec, path) || ec == std::errc::permission_denied ||
           ec == std::errc::operation_not_permitted || ec == std::errc::device_or_resource_busy ||
           ec == std::errc::text_file_busy;
}

}  // namespace

std::string report_file_name(std::string_view client_name, std::string_view from_iso,
                             std::string_view to_iso) {
    std::string safe;
    safe.reserve(client_name.size());
    for (char c : client_name) {
        auto u = static_cast<unsigned char>(c);
        bool bad = u < 32 || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos;
        safe += bad ? '_' : c;
    }
    return "ΕΛΕΓΧΟΣ_ΠΕΡΙΟΔΟΥ_" + safe + "_" + std::string(from_iso) + "_εως_" + std::string(to_iso) + ".xlsx";
}

void worker_log(std::string_view line) {
    log(line);
}

fs::path write_report(const std::vector<ReportRow>& rows, const fs::path& client_folder,
                      std::string_view client_name, std::string_view from_iso, std::string_view to_iso,
                      const LogFn& log, const PlaceFile& place) {
    fs::create_directories(client_folder);
    const std::string name = report_file_name(client_name, from_iso, to_iso);
    const fs::path target = client_folder / platform::to_path(name);
    // The workbook is finished in a work file first, so a report that cannot be
    // replaced (or a run killed half-way) never leaves a broken file under the name.
    const fs::path work = client_folder / platform::to_path(name + ".tmp");
    fs::path written = target;
    download::WorkbookSave saved = build_workbook(rows, vat_breakdown(rows, client_folder, from_iso), work);
    download::WorkbookSave refused;  // the first name's refusal, when the other name was tried
    if (saved.ok()) {
        std::error_code ec = place(work, target);
        if (ec && refused_as_held(ec, target)) {
            refused = download::failed_save(ec, target);
            refused.old = download::OldWorkbook::kept;  // a report held or refused stays as it is
            std::string alt = name.substr(0, name.size() - 5) + std::string(HELD_FILE_SUFFIX) + ".xlsx";
            written = client_folder / platform::to_path(alt);
            ec = place(work, written);
        }
        if (ec) saved = download::failed_save(ec, written);
    }
    if (!saved.ok()) {
        std::error_code ignored;
        fs::remove(work, ignored);
        // What stays under either name is out of date (see drop_stale_workbook).
        download::drop_stale_workbook(written, saved);
        if (log && !refused.ok()) log(download::workbook_warning(target, refused));
        if (log) log(download::workbook_warning(written, saved));
        download::emit_workbook_failed(client_name, target, refused.ok() ? saved : refused);
        throw fs::filesystem_error("cannot save the report", written, saved.code);
    }
    if (log) log("Έλεγχος περιόδου (Excel): " + platform::from_path(written));
    return written;
}

}  // namespace kivotos::period

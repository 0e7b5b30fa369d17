#include "app/search_logic.hpp"

#include <xlsxwriter.h>

#include <cerrno>
#include <ctime>
#include <functional>
#include <system_error>

#include "app/job_commands.hpp"
#include "common/dates.hpp"
#include "common/strings.hpp"
#include "einvoice/invoice_types.hpp"
#include "invoice_index/structured_index.hpp"
#include "period_download/amounts.hpp"
#include "platform/platform.hpp"

namespace kivotos::app {
namespace fs = std::filesystem;

SearchOutcome search_client_index(const fs::path& client_dir, const std::string& from_text,
                                  const std::string& to_text, const std::string& afm, const std::string& text,
                                  index::IndexTable& hits) {
    SearchOutcome outcome;
    hits.clear();
    index::SearchFilter filter;
    bool dates_ok = true;
    for (auto [field, bound] :
         {std::pair{&from_text, &filter.date_from}, std::pair{&to_text, &filter.date_to}}) {
        if (trim(*field).empty()) continue;
        const auto date = parse_date(*field);
        if (!date) {
            dates_ok = false;
            break;
        }
        *bound = format_iso_date(*date);
    }
    auto settle = [&](const Result<std::size_t>& rows, SearchOutcome::Status otherwise) {
        if (!rows) {
            outcome.status = SearchOutcome::Status::unreadable;
            outcome.error = rows.error();
            return;
        }
        outcome.total = *rows;
        outcome.status = outcome.total == 0 ? SearchOutcome::Status::no_index : otherwise;
    };
    if (!dates_ok) {
        settle(index::count_rows(client_dir), SearchOutcome::Status::bad_dates);
        return outcome;
    }
    filter.afm = afm;
    filter.text = text;
    const index::StructuredIndex structured = index::load_structured_index(client_dir);
    for (const auto& [mark, entry] : structured)
        if (entry.made_pdf()) outcome.made_from_xml.insert(mark);
    // Read and filtered in one pass: only the hits are kept, not the whole index.
    settle(index::search_file(client_dir, filter, hits, &structured), SearchOutcome::Status::ok);
    return outcome;
}

std::string display_name(std::string_view name) {
    if (name.empty()) return "—";
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size();) {
        if (name.compare(i, 5, "&amp;") == 0) {
            out += '&';
            i += 5;
        } else {
            out += name[i++];
        }
    }
    return out;
}

std::string series_and_number(std::string_view series, std::string_view aa) {
    if (series.empty()) return std::string(aa);
    if (aa.empty()) return std::string(series);
    std::string out;
    out.reserve(series.size() + 1 + aa.size());
    out.append(series).append("/").append(aa);
    return out;
}

IndexBuildRequest index_build_options(const std::string& client, const std::string& from_text,
                                      const std::string& to_text) {
    IndexBuildRequest request;
    const auto from = parse_date(from_text);
    const auto to = parse_date(to_text);
    if (trim(from_text).empty() || trim(to_text).empty() || !from || !to) {
        request.error =
            "Για το χτίσιμο συμπλήρωσε «Από» και «Έως» (ΗΗ/ΜΜ/ΕΕΕΕ) — π.χ. 01/06/2026 έως σήμερα.";
        return request;
    }
    if (*from > *to) {
        request.error = "Η ημερομηνία «Από» είναι μετά την «Έως».";
        return request;
    }
    request.options = {client_option(client), "--from",      trim(from_text), "--to",
                       trim(to_text),         "--index-only"};
    return request;
}

std::string export_file_name(const std::string& client, std::chrono::system_clock::time_point now) {
    const std::tm tm = local_tm(now);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H%M", &tm);
    // A hand-edited registry must never make the export land outside the client folder.
    std::string safe;
    for (char c : client) {
        const auto u = static_cast<unsigned char>(c);
        const bool bad = u < 32 || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos;
        safe += bad ? '_' : c;
    }
    return "ΑΝΑΖΗΤΗΣΗ_" + safe + "_" + stamp + ".xlsx";
}

namespace {

download::WorkbookSave build_export(const fs::path& file, std::size_t count,
                                    const std::function<index::IndexRow(std::size_t)>& row_at,
                                    const fs::path& client_dir, const MadeFromXml& made_from_xml) {
    // Rows go out in order, so the streaming mode serves: each row is written out as it
    // ends, its texts inline, instead of every cell kept in memory until the close.
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    errno = 0;
    lxw_workbook* book = workbook_new_opt(platform::from_path(file).c_str(), &options);
    if (book == nullptr) return download::writer_unavailable(errno);
    // Nothing when the streaming mode cannot make its work file.
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Αναζήτηση");
    if (sheet == nullptr) {
        const int cause = errno;
        lxw_workbook_free(book);  // closing would add a default worksheet, fail again and crash
        return download::writer_unavailable(cause);
    }
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    static constexpr const char* TITLES[13] = {
        "Ημ/νία", "ΑΦΜ εκδότη", "Επωνυμία",    "Τύπος", "Περιγραφή τύπου",
        "Σειρά",  "Α/Α",        "Καθαρή αξία", "ΦΠΑ",   "Συνολική αξία",
        "PDF",    "MARK",       "Link"};
    static constexpr double WIDTHS[13] = {11, 12, 34, 7, 30, 9, 9, 13, 11, 13, 6, 17, 40};
    for (lxw_col_t c = 0; c < 13; ++c) worksheet_set_column(sheet, c, c, WIDTHS[c], nullptr);
    worksheet_freeze_panes(sheet, 1, 0);
    // Set before the rows: in the streaming mode a row once passed can no longer be named.
    worksheet_autofilter(sheet, 0, 0, static_cast<lxw_row_t>(count), 12);
    for (lxw_col_t c = 0; c < 13; ++c) worksheet_write_string(sheet, 0, c, TITLES[c], bold);
    lxw_row_t r = 1;
    for (std::size_t i = 0; i < count; ++i) {
        const index::IndexRow row = row_at(i);
        auto text = [&](lxw_col_t c, const std::string& value) {
            if (!value.empty()) worksheet_write_string(sheet, r, c, value.c_str(), nullptr);
        };
        text(0, row.date);
        text(1, row.afm);
        text(2, row.name.empty() ? std::string() : display_name(row.name));
        text(3, row.type);
        text(4, std::string(einvoice::invoice_type_name(row.type)));
        text(5, row.series);
        text(6, row.aa);
        worksheet_write_number(sheet, r, 7, period::as_float(row.net), nullptr);
        worksheet_write_number(sheet, r, 8, period::as_float(row.vat), nullptr);
        worksheet_write_number(sheet, r, 9, period::as_float(row.gross), nullptr);
        std::error_code ec;
        text(10, pdf_export_text(fs::exists(index::pdf_path(client_dir, row), ec),
                                 made_from_xml.contains(row.mark)));
        text(11, row.mark);
        text(12, row.url);
        ++r;
    }
    return download::close_workbook(book);
}

// Written like every other workbook: to a work file beside it, then put in place in one
// step, so a failed write never leaves a truncated workbook under the final name.
download::WorkbookSave write_export(const fs::path& file, std::size_t count,
                                    const std::function<index::IndexRow(std::size_t)>& row_at,
                                    const fs::path& client_dir, const MadeFromXml& made_from_xml) {
    return download::save_workbook(file, [&](const fs::path& work) {
        return build_export(work, count, row_at, client_dir, made_from_xml);
    });
}

}  // namespace

std::string pdf_mark(bool exists, bool made_from_xml) {
    if (!exists) return "—";
    return made_from_xml ? "✔*" : "✔";
}

std::string pdf_export_text(bool exists, bool made_from_xml) {
    if (!exists) return "ΟΧΙ";
    return made_from_xml ? "ΝΑΙ (από XML)" : "ΝΑΙ";
}

download::WorkbookSave write_search_export(const fs::path& file, const std::vector<index::IndexRow>& rows,
                                           const fs::path& client_dir, const MadeFromXml& made_from_xml) {
    return write_export(
        file, rows.size(), [&](std::size_t i) { return rows[i]; }, client_dir, made_from_xml);
}

download::WorkbookSave write_search_export(const fs::path& file, const index::IndexTable& rows,
                                           const fs::path& client_dir, const MadeFromXml& made_from_xml) {
    return write_export(
        file, rows.size(), [&](std::size_t i) { return rows.row(i); }, client_dir, made_from_xml);
}

std::string export_failure_message(const fs::path& file, const download::WorkbookSave& save) {
    if (save.held)
        return "Δεν αποθηκεύτηκε η εξαγωγή (" + save.cause + "). Κλείσε το αρχείο αν είναι ανοιχτό.";
    std::string text =
        "Δεν αποθηκεύτηκε η εξαγωγή " + platform::from_path(file.filename()) + " (" + save.cause + ").";
    if (save.old == download::OldWorkbook::removed)
        text += " Το παλιό αρχείο με το ίδιο όνομα διαγράφηκε, για να μη διαβαστεί ως αυτή η εξαγωγή.";
    else if (save.old == download::OldWorkbook::kept)
        text += " Το αρχείο με το ίδιο όνομα που έμεινε είναι παλιό.";
    return text;
}

}  // namespace kivotos::app

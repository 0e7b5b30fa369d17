#include "download_invoices/pending_workbook.hpp"

#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>

#include "common/atomic_file.hpp"
#include "download_invoices/workbook_links.hpp"
#include "platform/platform.hpp"

namespace kivotos::download {
namespace {

namespace fs = std::filesystem;

constexpr std::array<const char*, 5> HEADERS = {"MARK", "ΗΜ/ΝΙΑ ΕΚΔΟΣΗΣ", "LINK (κλικ για άνοιγμα)",
                                                "ΚΑΤΑΣΤΑΣΗ", "ΑΙΤΙΑ"};
constexpr std::array<double, 5> WIDTHS = {20, 15, 80, 45, 40};
constexpr std::array<const char*, 5> TEXT_HEADERS = {"MARK", "ΗΜ/ΝΙΑ", "LINK", "ΚΑΤΑΣΤΑΣΗ", "ΑΙΤΙΑ"};

// Builds and saves the workbook at `tmp`.
WorkbookSave build_workbook(const fs::path& tmp, const std::vector<PendingRow>& rows) {
    std::string file = platform::from_path(tmp);
    // Rows go out in order, so the streaming mode serves: cells are written as inline
    // text as they come instead of through a shared-string table kept in memory.
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    errno = 0;
    lxw_workbook* wb = workbook_new_opt(file.c_str(), &options);
    if (!wb) return writer_unavailable(errno);
    // Nothing when the streaming mode cannot make its work file. The workbook is then
    // freed, not closed: closing would add a default worksheet, fail again and crash.
    lxw_worksheet* ws = workbook_add_worksheet(wb, std::string(PENDING_SHEET_NAME).c_str());
    if (!ws) {
        const int cause = errno;
        lxw_workbook_free(wb);
        return writer_unavailable(cause);
    }
    lxw_format* bold = workbook_add_format(wb);
    format_set_bold(bold);
    lxw_format* link = workbook_add_format(wb);
    format_set_font_color(link, 0x0563C1);
    format_set_underline(link, LXW_UNDERLINE_SINGLE);

    for (lxw_col_t c = 0; c < HEADERS.size(); ++c) worksheet_write_string(ws, 0, c, HEADERS[c], bold);

    lxw_row_t r = 1;
    for (const auto& row : rows) {
        worksheet_write_string(ws, r, 0, row.mark.c_str(), nullptr);
        worksheet_write_string(ws, r, 1, row.date.c_str(), nullptr);
        // A link that may not be a hyperlink target (see hyperlink_allowed, and the
        // sheet's hyperlink limit) is still written, as text.
        bool linked = r <= MAX_SHEET_HYPERLINKS && hyperlink_allowed(row.url) &&
                      worksheet_write_url_opt(ws, r, 2, row.url.c_str(), link, row.url.c_str(), nullptr) ==
                          LXW_NO_ERROR;
        if (!linked) worksheet_write_string(ws, r, 2, row.url.c_str(), nullptr);
        worksheet_write_string(ws, r, 3, row.status.c_str(), nullptr);
        worksheet_write_string(ws, r, 4, row.cause.c_str(), nullptr);
        ++r;
    }
    for (lxw_col_t c = 0; c < WIDTHS.size(); ++c) worksheet_set_column(ws, c, c, WIDTHS[c], nullptr);
    return close_workbook(wb);
}

}  // namespace

void sort_pending_rows(std::vector<PendingRow>& rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const PendingRow& a, const PendingRow& b) {
        if (a.date != b.date) return a.date < b.date;
        return a.mark < b.mark;
    });
}

WorkbookSave write_pending_workbook(const fs::path& path, const std::vector<PendingRow>& rows,
                                    const PlaceFile& place) {
    return save_workbook(
        path, [&](const fs::path& work) { return build_workbook(work, rows); }, place);
}

Result<void> write_pending_text_list(const fs::path& path, const std::vector<PendingRow>& rows) {
    std::string text = "\xEF\xBB\xBF";
    auto line = [&text](std::string_view a, std::string_view b, std::string_view c, std::string_view d,
                        std::string_view e) {
        text.append(a).append("\t").append(b).append("\t").append(c).append("\t").append(d);
        text.append("\t").append(e).append("\n");
    };
    line(TEXT_HEADERS[0], TEXT_HEADERS[1], TEXT_HEADERS[2], TEXT_HEADERS[3], TEXT_HEADERS[4]);
    for (const auto& r : rows) line(r.mark, r.date, r.url, r.status, r.cause);

    if (read_only_file(path)) {
        const auto refused = std::make_error_code(std::errc::permission_denied);
        return Result<void>::failure(platform::system_error_text(refused), refused);
    }
    return write_file_atomic(path, text);
}

}  // namespace kivotos::download

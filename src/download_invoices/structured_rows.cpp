/*
 * Turns structured e-invoice documents into rows for the client's two indexes.
 * fill_from_structured completes an index row in place, and rows_filling_stored applies it to a
 * copy of each stored row to find out which columns gained a value. structured_row condenses a
 * document into its searchable entry, and update_structured_index merges such entries into their
 * file, turning failures into a warning and a false result.
 */
#include "download_invoices/structured_rows.hpp"

#include <exception>
#include <set>

#include "common/error_text.hpp"
#include "common/output.hpp"
#include "common/utf8.hpp"
#include "office/registry.hpp"

namespace kivotos::download {

void fill_from_structured(index::IndexRow& row, const einvoice::Document& document) {
    // Each pair holds a pointer to the row's column and one to the document's value, so the loop
    // writes straight into the row.
    const std::pair<std::string*, const std::string*> columns[] = {
        {&row.afm, &document.issuer.afm}, {&row.name, &document.issuer.name},
        {&row.type, &document.type},      {&row.series, &document.series},
        {&row.aa, &document.aa},          {&row.net, &document.totals.net},
        {&row.vat, &document.totals.vat}, {&row.gross, &document.totals.gross},
    };
    for (const auto& [column, value] : columns)
        if (column->empty()) *column = *value;
}

std::vector<index::IndexRow> rows_filling_stored(
    const std::vector<index::IndexRow>& stored,
    const std::vector<std::pair<std::string, einvoice::Document>>& documents) {
    std::vector<index::IndexRow> out;
    for (const auto& [mark, document] : documents) {
        for (const index::IndexRow& row : stored) {
            if (row.mark != mark || row.kind != index::KIND_EXPENSE) continue;
            // Filling a copy and comparing it with the stored row shows what is new. With a stored
            // net of 100.00 and an empty afm, a document giving 99.00 and an afm yields a row with
            // the afm alone, since the net was not empty.
            index::IndexRow filled = row;
            fill_from_structured(filled, document);
            index::IndexRow only_new;
            only_new.mark = row.mark;
            only_new.kind = row.kind;
            only_new.date = row.date;  // the merge places a row by its date
            bool any = false;
            for (std::size_t c = 0; c < index::COLUMN_COUNT; ++c) {
                if (filled.field(c) == row.field(c)) continue;
                only_new.field(c) = filled.field(c);
                any = true;
            }
            if (any) out.push_back(std::move(only_new));
            // Only the first stored expense row with this MARK is used, even when it had nothing
            // to fill.
            break;
        }
    }
    return out;
}

index::StructuredRow structured_row(const std::string& mark, const einvoice::Document& document,
                                    bool pdf_made_from_it) {
    index::StructuredRow row;
    row.mark = mark;
    row.entry.form = std::string(einvoice::form_name(document.form));
    row.entry.pdf = std::string(pdf_made_from_it ? index::PDF_MADE_FROM_XML : index::PDF_FROM_PROVIDER);
    // The views point into the document's own strings, which outlive the set. Descriptions are
    // compared as they came, before they are put on one line.
    std::set<std::string_view> seen;
    std::string& text = row.entry.lines;
    for (const einvoice::Line& line : document.lines) {
        if (line.description.empty() || !seen.insert(line.description).second) continue;
        if (!text.empty()) text += " | ";
        text += utf8_on_one_line(line.description);
        // The test follows the append, so the text can end up longer than the limit; the cut below
        // deals with that.
        if (text.size() >= LINE_TEXT_BYTES) break;
    }
    if (text.size() > LINE_TEXT_BYTES) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut steps back to a
        // character's first byte. If a two-byte character fills positions 7999 and 8000, end moves
        // from 8000 to 7999 and the whole character is dropped.
        std::size_t end = LINE_TEXT_BYTES;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        text.resize(end);
    }
    return row;
}

bool update_structured_index(const std::filesystem::path& base_dir, const std::string& client_name,
                             const std::vector<index::StructuredRow>& rows,
                             const std::function<void(std::string_view)>& log_fn) {
    // With no rows the file is not touched and the call counts as a success.
    if (rows.empty()) return true;
    auto say = [&](const std::string& line) {
        if (log_fn)
            log_fn(line);
        else
            log(line);
    };
    const std::string warning = "[" + client_name + "] Προειδοποίηση: δεν γράφτηκε το " +
                                std::string(index::STRUCTURED_INDEX_FILENAME) + " (";
    try {
        const auto result = index::merge_structured_index(office::client_dir_of(base_dir, client_name), rows);
        if (result.ok()) return true;
        say(warning + *result.error + ").");
    } catch (const std::exception& e) {
        say(warning + exception_text(e) + ").");
    }
    return false;
}

}  // namespace kivotos::download

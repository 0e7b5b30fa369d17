#include <exception>

#include "common/output.hpp"
#include "download_invoices/client_sync.hpp"
#include "download_invoices/pdf/link_rules.hpp"
#include "download_invoices/pdf/xml_fields.hpp"

namespace kivotos::download {

using pdf::field_text;
using pdf::find_field;

index::IndexRow index_row_from_doc(pugi::xml_node doc, std::string_view kind, std::string_view mark) {
    index::IndexRow row;
    row.mark = std::string(mark);
    if (row.mark.empty()) {
        row.mark = field_text(find_field(doc, "mark"));
        if (row.mark.empty()) row.mark = field_text(find_field(doc, "invoicemark"));
    }
    row.kind = std::string(kind);
    row.date = field_text(find_field(doc, "issuedate"));
    // The other side of the document, so a search by ΑΦΜ finds the business that
    // invoiced the client (or, for income, the one invoiced).
    pugi::xml_node party = find_field(doc, kind == index::KIND_EXPENSE ? "issuer" : "counterpart");
    if (party) {
        row.afm = field_text(find_field(party, "vatnumber"));
        row.name = field_text(find_field(party, "name"));
    }
    row.type = field_text(find_field(doc, "invoicetype"));
    row.series = field_text(find_field(doc, "series"));
    row.aa = field_text(find_field(doc, "aa"));
    if (pugi::xml_node summary = find_field(doc, "invoicesummary")) {
        row.net = field_text(find_field(summary, "totalnetvalue"));
        row.vat = field_text(find_field(summary, "totalvatamount"));
        row.gross = field_text(find_field(summary, "totalgrossvalue"));
    }
    row.url = pdf::extract_pdf_url(doc).value_or("");
    return row;
}

void update_index(const std::filesystem::path& base_dir, const std::string& client_name,
                  const std::vector<index::IndexRow>& rows, const std::function<void(std::string_view)>& log_fn) {
    if (rows.empty()) return;
    auto say = [&](const std::string& line) {
        if (log_fn)
            log_fn(line);
        else
            log(line);
    };
    std::string prefix = "[" + client_name + "] ";
    try {
        auto result = index::merge(client_dir_of(base_dir, client_name), rows);
        if (!result.ok()) {
            say(prefix + "Προειδοποίηση: δεν γράφτηκε το ευρετήριο (" + *result.error + ").");
            return;
        }
        say(prefix + "Ευρετήριο: " + std::to_string(result.added) + " νέα, " + std::to_string(result.updated) +
            " ενημερωμένα (" + std::string(index::INDEX_FILENAME) + ").");
    } catch (const std::exception& e) {
        // The index is a search aid, not data: it never ends a run.
        say(prefix + "Προειδοποίηση: δεν γράφτηκε το ευρετήριο (" + e.what() + ").");
    }
}

}  // namespace kivotos::download

#include <exception>

#include "common/output.hpp"
#include "download_invoices/client_sync.hpp"
#include "download_invoices/pdf/link_rules.hpp"
#include "download_invoices/pdf/xml_fields.hpp"

namespace kivotos::download {

using pdf::field_text;

namespace {

// The fields of an index row, read in one walk of the document (find_field semantics:
// the first element of each name, the party's and the summary's fields inside them).
enum RowField : int {
    F_MARK,
    F_INVOICEMARK,
    F_DATE,
    F_PARTY,
    F_PARTY_AFM,
    F_PARTY_NAME,
    F_TYPE,
    F_SERIES,
    F_AA,
    F_SUMMARY,
    F_NET,
    F_VAT,
    F_GROSS,
    F_URL  // PDF_URL_FIELDS follow from F_URL on
};
constexpr std::size_t ROW_FIELDS = F_URL + pdf::PDF_URL_FIELDS.size();

}  // namespace

index::IndexRow index_row_from_doc(pugi::xml_node doc, std::string_view kind, std::string_view mark) {
    // The other side of the document, so a search by ΑΦΜ finds the business that
    // invoiced the client (or, for income, the one invoiced).
    const std::string_view party = kind == index::KIND_EXPENSE ? "issuer" : "counterpart";
    pdf::FieldQuery queries[ROW_FIELDS] = {{"mark"},
                                           {"invoicemark"},
                                           {"issuedate"},
                                           {party},
                                           {"vatnumber", F_PARTY},
                                           {"name", F_PARTY},
                                           {"invoicetype"},
                                           {"series"},
                                           {"aa"},
                                           {"invoicesummary"},
                                           {"totalnetvalue", F_SUMMARY},
                                           {"totalvatamount", F_SUMMARY},
                                           {"totalgrossvalue", F_SUMMARY}};
    for (std::size_t i = 0; i < pdf::PDF_URL_FIELDS.size(); ++i)
        queries[F_URL + i] = {pdf::PDF_URL_FIELDS[i]};
    pugi::xml_node found[ROW_FIELDS];
    pdf::find_fields_within(doc, queries, ROW_FIELDS, found);

    index::IndexRow row;
    row.mark = std::string(mark);
    if (row.mark.empty()) {
        row.mark = field_text(found[F_MARK]);
        if (row.mark.empty()) row.mark = field_text(found[F_INVOICEMARK]);
    }
    row.kind = std::string(kind);
    row.date = field_text(found[F_DATE]);
    row.afm = field_text(found[F_PARTY_AFM]);
    row.name = field_text(found[F_PARTY_NAME]);
    row.type = field_text(found[F_TYPE]);
    row.series = field_text(found[F_SERIES]);
    row.aa = field_text(found[F_AA]);
    row.net = field_text(found[F_NET]);
    row.vat = field_text(found[F_VAT]);
    row.gross = field_text(found[F_GROSS]);
    row.url = pdf::pdf_url_from_fields(&found[F_URL]).value_or("");
    return row;
}

void update_index(const std::filesystem::path& base_dir, const std::string& client_name,
                  const std::vector<index::IndexRow>& rows,
                  const std::function<void(std::string_view)>& log_fn) {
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

#include <exception>

#include "common/error_text.hpp"
#include "common/output.hpp"
#include "common/step_times.hpp"
#include "download_invoices/client_sync.hpp"
#include "download_invoices/index_update.hpp"
#include "mydata/document_fields.hpp"
#include "platform/platform.hpp"

namespace kivotos::download {

index::IndexRow index_row_from_doc(pugi::xml_node doc, std::string_view mark) {
    // The other side of the document, so a search by ΑΦΜ finds the business that
    // invoiced the client.
    mydata::DocumentFields fields = mydata::read_document_fields(doc);

    index::IndexRow row;
    row.mark = mark.empty() ? std::move(fields.mark) : std::string(mark);
    row.kind = std::string(index::KIND_EXPENSE);
    row.date = std::move(fields.date);
    row.afm = std::move(fields.issuer_afm);
    row.name = std::move(fields.issuer_name);
    row.type = std::move(fields.type);
    row.series = std::move(fields.series);
    row.aa = std::move(fields.aa);
    row.net = std::move(fields.net);
    row.vat = std::move(fields.vat);
    row.gross = std::move(fields.gross);
    row.url = std::move(fields.url);
    return row;
}

bool update_index(const std::filesystem::path& base_dir, const std::string& client_name,
                  const std::vector<index::IndexRow>& rows,
                  const std::function<void(std::string_view)>& log_fn) {
    const StepTimer timed(TimedStep::index_merge);
    if (rows.empty()) return true;
    auto say = [&](LineKind kind, const std::string& line) {
        if (log_fn)
            log_fn(line);
        else
            log(kind, line);
    };
    std::string prefix = "[" + client_name + "] ";
    try {
        auto result = index::merge(office::client_dir_of(base_dir, client_name), rows);
        if (result.set_aside)
            say(LineKind::warn, prefix + "Προειδοποίηση: το " + std::string(index::INDEX_FILENAME) +
                                    " δεν διαβαζόταν - φυλάχτηκε ως " +
                                    platform::from_path(*result.set_aside) +
                                    " και γράφεται καινούργιο ευρετήριο.");
        if (!result.ok()) {
            say(LineKind::warn, prefix + "Προειδοποίηση: δεν γράφτηκε το ευρετήριο (" + *result.error + ").");
            return false;
        }
        say(LineKind::none, prefix + "Ευρετήριο: " + std::to_string(result.added) + " νέα, " +
                                std::to_string(result.updated) + " ενημερωμένα (" +
                                std::string(index::INDEX_FILENAME) + ").");
        return true;
    } catch (const std::exception& e) {
        // The index is a search aid, not data: it never ends a run.
        say(LineKind::warn, prefix + "Προειδοποίηση: δεν γράφτηκε το ευρετήριο (" + exception_text(e) + ").");
        return false;
    }
}

}  // namespace kivotos::download

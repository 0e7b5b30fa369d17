#include <string>

#include "invoice_index/fold.hpp"
#include "invoice_index/index.hpp"
#include "invoice_index/text_trim.hpp"

namespace kivotos::index {

std::vector<IndexRow> search(const std::vector<IndexRow>& rows, const SearchFilter& filter) {
    const std::string_view afm = trim_ws(filter.afm);
    const std::string needle = fold(trim_ws(filter.text));
    const std::string_view kind = filter.kind;
    const std::string_view from = filter.date_from;
    const std::string_view to = filter.date_to;

    std::vector<IndexRow> kept;
    std::string haystack;  // reused: one allocation for the whole scan
    for (const auto& row : rows) {
        if (!kind.empty() && row.kind != kind) continue;
        if (!from.empty() && (row.date.empty() || std::string_view(row.date) < from)) continue;
        if (!to.empty() && (row.date.empty() || std::string_view(row.date) > to)) continue;
        if (!afm.empty() && row.afm.find(afm) == std::string::npos) continue;
        if (!needle.empty()) {
            // Joined with blanks, so a needle with a blank can match across two fields.
            haystack.clear();
            fold_append(haystack, row.name);
            haystack += ' ';
            fold_append(haystack, row.series);
            haystack += ' ';
            fold_append(haystack, row.aa);
            haystack += ' ';
            fold_append(haystack, row.mark);
            haystack += ' ';
            fold_append(haystack, row.type);
            if (haystack.find(needle) == std::string::npos) continue;
        }
        kept.push_back(row);
    }
    return kept;
}

}  // namespace kivotos::index

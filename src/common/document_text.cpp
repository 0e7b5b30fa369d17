#include "common/document_text.hpp"

#include "common/strings.hpp"

namespace kivotos {

bool names_mark_or_afm(std::string_view text, std::string_view afm, std::string_view mark) {
    for (std::string_view wanted : {trim_view(mark), trim_view(afm)})
        if (!wanted.empty() && text.find(wanted) != std::string_view::npos) return true;
    return false;
}

}  // namespace kivotos

// The terms text. Its topics and their order are fixed; the wording is ours, in
// assets/terms.txt, which the Windows package also carries (scripts/windows/package.sh
// writes the same first line).
#include "app/app_constants.hpp"
#include "app/terms.hpp"
#include "app/terms_body.inc"

namespace kivotos::app {

std::string disclaimer_text() {
    std::string text;
    text += std::string(APP_NAME) + " v" + std::string(APP_VERSION) + " — Όροι χρήσης (" +
            std::string(TERMS_DATE) + ")\n\n";
    text += TERMS_BODY;
    return text;
}

}  // namespace kivotos::app

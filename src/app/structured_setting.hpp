#pragma once
// The office's choice of the structured e-invoice (<MARK>.xml beside each PDF, and a PDF
// made from it when the provider gives none): kept in the window state file, passed to
// the workers as an option. No toolkit here.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kivotos::app {

// The member of the window state object; older versions keep it as it is.
inline constexpr std::string_view STRUCTURED_SETTING_MEMBER = "structured_documents";

// On unless the member says false: missing, or of another form, is the default.
bool read_structured_setting(const nlohmann::json& ui_state);
// Sets the member, leaving every other member of the object as it was.
void write_structured_setting(nlohmann::json& ui_state, bool on);

// The workers' options for it: nothing when on (their default), --no-structured when off.
std::vector<std::string> structured_options(bool on);

// What the status line says after a change.
std::string structured_setting_text(bool on);

}  // namespace kivotos::app

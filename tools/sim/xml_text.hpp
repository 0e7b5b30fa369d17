#pragma once
#include <string>

namespace kivotos::sim {

// Text for XML content or a quoted attribute (& < > " escaped).
std::string xml_escape(const std::string& text);

}  // namespace kivotos::sim

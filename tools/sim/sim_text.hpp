#pragma once
#include <string>

namespace kivotos::sim {

// Text for XML content or a quoted attribute (& < > " escaped).
std::string xml_escape(const std::string& text);

// A to Z in lower case (host and header names).
std::string lower(std::string text);

}  // namespace kivotos::sim

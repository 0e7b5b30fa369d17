#pragma once
// Trimming as the index does it: every Unicode white space character at both ends
// (a name copied from a web page often ends in a no-break space).
#include <string_view>

namespace kivotos::index {

std::string_view trim_ws(std::string_view text);

}  // namespace kivotos::index

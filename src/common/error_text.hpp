#pragma once
// The text of a caught exception for a person to read. A file system error is told by its
// paths and the system's own cause (platform::system_error_text, UTF-8 on every system),
// not by what(), which on Windows carries the cause in the ANSI code page.
#include <exception>
#include <string>

namespace kivotos {

std::string exception_text(const std::exception& error);

}  // namespace kivotos

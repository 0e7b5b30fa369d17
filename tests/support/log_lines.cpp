/*
 * Tells a stamped line by its length and three fixed characters, without checking the digits;
 * log_message falls back to the whole line.
 */
#include "support/log_lines.hpp"

namespace kivotos::test {

std::optional<std::string> stamped_message(std::string_view line) {
    constexpr std::size_t STAMP = 22;  // "[YYYY-MM-DD HH:MM:SS] "
    if (line.size() < STAMP || line[0] != '[' || line[20] != ']' || line[21] != ' ') return std::nullopt;
    return std::string(line.substr(STAMP));
}

std::string log_message(std::string_view line) {
    return stamped_message(line).value_or(std::string(line));
}

}  // namespace kivotos::test

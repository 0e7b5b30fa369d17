// The desktop file's Exec value (see sign_in_start.hpp): plain text rules, the same on
// every system.
#include "platform/sign_in_start.hpp"

namespace kivotos::platform {
namespace {

// One argument quoted as a whole, always: quoting is allowed for any argument and
// needed for the reserved characters, so no list of them can be got wrong.
std::string quoted_argument(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        if (c == '%') out += '%';  // a lone % starts a field code
        out += c;
    }
    out += '"';
    return out;
}

bool has_control_character(const std::string& text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
    return false;
}

}  // namespace

std::optional<std::string> desktop_exec_value(const std::string& executable,
                                              const std::vector<std::string>& arguments, std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<std::string> {
        if (error) *error = why;
        return std::nullopt;
    };
    if (executable.find('=') != std::string::npos)
        return fail("the program's path holds \"=\", which a desktop file's Exec key cannot carry");
    std::string command = quoted_argument(executable);
    if (has_control_character(executable)) return fail("the program's path holds a control character");
    for (const auto& argument : arguments) {
        if (has_control_character(argument)) return fail("an argument holds a control character");
        command += ' ';
        command += quoted_argument(argument);
    }
    // The key's value is a string value, whose own escapes are undone before the
    // quoting: every backslash is written twice.
    std::string value;
    for (const char c : command) {
        if (c == '\\') value += '\\';
        value += c;
    }
    return value;
}

}  // namespace kivotos::platform

/*
 * Writes and reads the line that names a lock's holder, and tells whether that holder belongs to a
 * given computer and start. The line is split at white space, so holder_line passes the name and
 * the boot id through lock_word, and parse_holder_line can take them back as single words. A
 * missing computer name counts as another computer, whereas a missing boot id counts as possibly
 * the same start.
 */
#include "office/lock_holder.hpp"

#include <charconv>

#include "common/strings.hpp"

namespace kivotos::office {

std::string lock_word(std::string_view text) {
    std::string word(trim_view(text));
    // The cast matters where char is signed: the bytes of a Greek name would be negative there and
    // all become "_". "PC 1" becomes "PC_1".
    for (char& c : word)
        if (static_cast<unsigned char>(c) <= ' ' || c == '\x7f') c = '_';
    return word;
}

Computer this_computer() {
    Computer c;
    c.name =
        lock_word(platform::environment_value("KIVOTOS_COMPUTER_NAME").value_or(platform::computer_name()));
    // With an empty name on_computer would be false even for this computer's own locks.
    if (c.name.empty()) c.name = "?";  // still a holder of another version's kind
    c.boot = lock_word(platform::environment_value("KIVOTOS_BOOT_ID").value_or(platform::boot_id()));
    // A start that cannot be read is written as none, and then judged by the process.
    return c;
}

// The start time goes in unchanged, so it must already be one word; after a blank in it,
// parse_holder_line would take the remainder for the note and miss host= and boot=.
std::string holder_line(platform::Pid pid, std::string_view started, const Computer& computer,
                        std::string_view note) {
    std::string line = "pid=" + std::to_string(pid) + " started=";
    line += started;
    line += " host=" + lock_word(computer.name) + " boot=" + lock_word(computer.boot);
    if (!note.empty()) {
        line += ' ';
        line += note;
    }
    line += '\n';
    return line;
}

std::optional<platform::Pid> pid_in(std::string_view text) {
    const auto at = text.find("pid=");
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view rest = text.substr(at + 4);
    const auto end = rest.find_first_of(" \t\r\n\v\f");
    const std::string_view token = rest.substr(0, end);
    // The whole token has to be a number: "pid=12x" gives nothing rather than 12. A number too
    // large for Pid fails in from_chars below.
    if (!all_digits(token)) return std::nullopt;
    platform::Pid pid = 0;
    const auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), pid);
    if (ec != std::errc() || ptr != token.data() + token.size()) return std::nullopt;
    return pid;
}

HolderLine parse_holder_line(std::string_view text) {
    HolderLine h;
    h.pid = pid_in(text);
    std::string_view rest = text;
    for (;;) {
        const auto start = rest.find_first_not_of(" \t\r\n");
        if (start == std::string_view::npos) break;
        rest.remove_prefix(start);
        const auto end = rest.find_first_of(" \t\r\n");
        const std::string_view word = rest.substr(0, end);
        auto value_of = [&](std::string_view key) -> std::optional<std::string> {
            if (word.substr(0, key.size()) != key) return std::nullopt;
            return std::string(word.substr(key.size()));
        };
        // Left empty on purpose: the pid is already set, and this branch keeps the word from
        // ending the loop as a note would.
        if (value_of("pid=")) {
        } else if (auto v = value_of("started=")) {
            h.started = *v;
        } else if (auto v = value_of("host=")) {
            h.computer = *v;
        } else if (auto v = value_of("boot=")) {
            h.boot = *v;
        } else {
            // Stopping here keeps a later "host=" inside the note from replacing the holder's
            // computer.
            break;  // the note
        }
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end);
    }
    return h;
}

bool on_computer(const HolderLine& holder, const Computer& self) {
    return !holder.computer.empty() && iequals_ascii(holder.computer, self.name);
}

bool may_be_same_boot(std::string_view a, std::string_view b) {
    return a.empty() || b.empty() || platform::same_boot(a, b);
}

bool on_this_boot(const HolderLine& holder, const Computer& self) {
    return on_computer(holder, self) && may_be_same_boot(holder.boot, self.boot);
}

}  // namespace kivotos::office

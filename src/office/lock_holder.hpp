#pragma once
// Who holds a lock file of the application folder. Several PCs of an office may open one
// folder on a server's share, so a holder is a process of a computer in one start of its
// operating system: "pid=N started=YYYY-MM-DDTHH:MM:SS host=NAME boot=ID", then a note.
// Older versions wrote and read only "pid=N started=..." and the note, so those come
// first; a line without host= was written by one of them.
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace kivotos::office {

struct Computer {
    std::string name;  // one word (lock_word)
    std::string boot;  // the start of its operating system (platform::boot_id)
};

// The platform's computer name and boot id, as words. KIVOTOS_COMPUTER_NAME and
// KIVOTOS_BOOT_ID replace them when set: the tests run a second computer that way.
Computer this_computer();

// A text as one word of a holder line: white space and control characters become "_".
std::string lock_word(std::string_view text);

// "pid=<pid> started=<started> host=<name> boot=<boot> <note>\n" (no note: no blank).
std::string holder_line(platform::Pid pid, std::string_view started, const Computer& computer,
                        std::string_view note);

// What a holder line says. Words are read from the start for as long as they are one of
// the four; `pid` is the number after the first "pid=" anywhere, as older versions read it.
struct HolderLine {
    std::optional<platform::Pid> pid;
    std::string started;   // as written, empty when missing
    std::string computer;  // empty: written by an older version
    std::string boot;
};
HolderLine parse_holder_line(std::string_view text);

// The number after the first "pid=" in a text, up to white space.
std::optional<platform::Pid> pid_in(std::string_view text);

// Whether two boot ids may name the same start of one computer: when either could not be
// read, the start cannot be told and a lock is judged by its process alone.
bool may_be_same_boot(std::string_view a, std::string_view b);

// Whether the holder is on `self` (names ignore letter case, as Windows names do).
bool on_computer(const HolderLine& holder, const Computer& self);
// Whether the holder is on `self` in its current start.
bool on_this_boot(const HolderLine& holder, const Computer& self);

}  // namespace kivotos::office

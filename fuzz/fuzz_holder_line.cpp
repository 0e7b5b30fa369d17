#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "office/lock_holder.hpp"

// A holder line of a lock file on a share, written by any computer or version: read
// without harm, its process number as older versions read it, its computer one word;
// and a line written from its words reads back the same.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kivotos::office;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const HolderLine line = parse_holder_line(text);
    if (line.pid != pid_in(text)) __builtin_trap();
    for (const std::string* word : {&line.computer, &line.boot, &line.started})
        for (char c : *word)
            if (c == ' ' || c == '\n' || c == '\t' || c == '\r') __builtin_trap();

    const Computer computer{
        lock_word(line.computer.empty() ? std::string(text.substr(0, 20)) : line.computer),
        lock_word(line.boot.empty() ? std::string("b") : line.boot)};
    if (computer.name.empty()) return 0;
    const std::string written =
        holder_line(line.pid.value_or(1), "2026-06-01T08:30:00", computer, "(σημείωση)");
    const HolderLine again = parse_holder_line(written);
    if (again.pid != line.pid.value_or(1) || again.computer != computer.name || again.boot != computer.boot ||
        !on_computer(again, computer))
        __builtin_trap();
    return 0;
}

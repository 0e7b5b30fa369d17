#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/utf8.hpp"

namespace {

std::size_t code_points(std::string_view text) {
    std::size_t n = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// A byte or sequence that could end a log line or start one of its own.
bool has_line_breaker(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x20 || b == 0x7F) return true;
        if (b == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) < 0xA0) return true;
        if (s.substr(i, 3) == "\xE2\x80\xA8" || s.substr(i, 3) == "\xE2\x80\xA9") return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    using namespace kivotos;

    const std::string marked = utf8_replacing_invalid(text, "?");
    if (!is_valid_utf8(marked)) __builtin_trap();
    if (is_valid_utf8(text) != (marked == text)) __builtin_trap();

    // One line: well formed, nothing that breaks it, one character for each character
    // (or broken byte) of the input, and final after one pass.
    const std::string line = utf8_on_one_line(text);
    if (!is_valid_utf8(line) || has_line_breaker(line)) __builtin_trap();
    if (code_points(line) != code_points(marked)) __builtin_trap();
    if (utf8_on_one_line(line) != line) __builtin_trap();
    if (!has_line_breaker(marked) && line != marked) __builtin_trap();

    // A cut is a prefix, at a character boundary, of at most the characters asked for.
    const std::size_t count = size == 0 ? 0 : data[0] % 80;
    const std::string head = utf8_first_chars(marked, count);
    if (marked.compare(0, head.size(), head) != 0 || !is_valid_utf8(head)) __builtin_trap();
    if (code_points(head) != std::min(count, code_points(marked))) __builtin_trap();
    return 0;
}

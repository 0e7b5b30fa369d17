#include "app/window_text.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>

namespace kivotos::app {

namespace {

bool read_int(std::string_view& text, int& value) {
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr == begin) return false;
    text.remove_prefix(static_cast<size_t>(ptr - begin));
    return true;
}

}  // namespace

std::optional<Geometry> parse_geometry(std::string_view text) {
    Geometry g;
    if (!read_int(text, g.width) || text.empty() || text.front() != 'x') return std::nullopt;
    text.remove_prefix(1);
    if (!read_int(text, g.height)) return std::nullopt;
    if (g.width <= 0 || g.height <= 0) return std::nullopt;
    if (text.empty()) return g;
    int x = 0, y = 0;
    if (text.front() != '+' && text.front() != '-') return std::nullopt;
    if (text.front() == '+') text.remove_prefix(1);
    if (!read_int(text, x) || text.empty()) return std::nullopt;
    if (text.front() != '+' && text.front() != '-') return std::nullopt;
    if (text.front() == '+') text.remove_prefix(1);
    if (!read_int(text, y) || !text.empty()) return std::nullopt;
    g.x = x;
    g.y = y;
    return g;
}

std::string format_geometry(const Geometry& g) {
    std::string text = std::to_string(g.width) + "x" + std::to_string(g.height);
    // Appended piece by piece: "+" + std::to_string(…) draws a false -Wrestrict from GCC 12 at -O3.
    if (g.x && g.y) text.append("+").append(std::to_string(*g.x)).append("+").append(std::to_string(*g.y));
    return text;
}

Geometry fit_geometry(const Geometry& wanted, const ScreenArea& area, const FrameSize& frame, int min_width,
                      int min_height) {
    const int room_w = std::max(1, area.width - frame.width);
    const int room_h = std::max(1, area.height - frame.height);
    Geometry g;
    g.width = std::min(std::max(wanted.width, std::min(min_width, room_w)), room_w);
    g.height = std::min(std::max(wanted.height, std::min(min_height, room_h)), room_h);
    const int outer_w = g.width + frame.width;
    const int outer_h = g.height + frame.height;
    const int x = wanted.x ? *wanted.x : area.x + (area.width - outer_w) / 2;
    const int y = wanted.y ? *wanted.y : area.y + (area.height - outer_h) / 2;
    g.x = std::clamp(x, area.x, std::max(area.x, area.x + area.width - outer_w));
    g.y = std::clamp(y, area.y, std::max(area.y, area.y + area.height - outer_h));
    return g;
}

std::string full_lower(std::string_view text) {
    icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

bool name_matches_filter(std::string_view name, std::string_view lowered_filter) {
    if (lowered_filter.empty()) return true;
    return full_lower(name).find(lowered_filter) != std::string::npos;
}

std::string totals_line(long clients, long pdfs, long today, long pending) {
    return std::to_string(clients) + " πελάτες · " + std::to_string(pdfs) + " PDF · " +
           std::to_string(today) + " σήμερα · " + std::to_string(pending) + " εκκρεμή";
}

}  // namespace kivotos::app

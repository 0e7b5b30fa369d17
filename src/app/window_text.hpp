#pragma once
// Small pure helpers of the window: geometry text, filter folding, totals line.
#include <optional>
#include <string>
#include <string_view>

namespace kivotos::app {

struct Geometry {
    int width = 0;
    int height = 0;
    std::optional<int> x;
    std::optional<int> y;
};

// A screen's free area (without the taskbar), in the same units as a geometry.
struct ScreenArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The window's frame around its inner size: title bar and borders (`width`: left and
// right together, `height`: top and bottom together).
struct FrameSize {
    int width = 0;
    int height = 0;
};

// The geometry kept inside the area, frame included: the size shrunk to fit (never
// below the minimum unless the area itself is smaller), the position moved in (a
// window with no position is centred), so that the whole window, footer and all, is on
// the screen.
Geometry fit_geometry(const Geometry& wanted, const ScreenArea& area, const FrameSize& frame, int min_width,
                      int min_height);

// "WxH" or "WxH+X+Y" (positions may be negative: "+-8"); nothing when malformed.
std::optional<Geometry> parse_geometry(std::string_view text);
std::string format_geometry(const Geometry& geometry);

// Full Unicode lower-casing (a final capital sigma becomes ς).
std::string full_lower(std::string_view text);

// The filter (already trimmed and lower-cased) is empty or occurs in the lower-cased name.
bool name_matches_filter(std::string_view name, std::string_view lowered_filter);

// "{clients} πελάτες · {pdfs} PDF · {today} σήμερα · {pending} εκκρεμή".
std::string totals_line(long clients, long pdfs, long today, long pending);

}  // namespace kivotos::app

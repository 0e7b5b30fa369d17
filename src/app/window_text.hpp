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

#pragma once
// Message kinds of the status line and the message pane, and their colours.
#include <string>
#include <string_view>

namespace kivotos::app {

// ok, err, warn, info; empty for a line without kind.
std::string_view log_kind(std::string_view message);

// "#rrggbb" of a kind; an unknown or empty kind gives the status line's grey.
std::string_view log_color(std::string_view kind);
inline constexpr std::string_view STATUS_DEFAULT_COLOR = "#444444";

}  // namespace kivotos::app

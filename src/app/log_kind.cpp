#include "app/log_kind.hpp"

#include <array>
#include <utility>

namespace kivotos::app {

namespace {

struct KindKeywords {
    std::string_view kind;
    std::array<std::string_view, 9> keywords;
};

// Tried in this order; the first class with a keyword in the line wins.
constexpr std::array<KindKeywords, 4> LOG_KEYWORDS = {{
    {"err",
     {"ΣΦΑΛΜΑ", "AUTH ERROR", "HTTP ERROR", "NETWORK ERROR", "Failed", "Απέτυχ", "λάθος", "Διακόπηκε"}},
    {"ok", {"κατέβηκε OK", "retry succeeded", "direct PDF", "Saved"}},
    {"warn",
     {"Cloudflare", "RATE LIMITED", "429", "χωρίς link", "Skipped", "Skipping", "stuck", "σε αναμονή",
      "Προειδοποίηση"}},
    {"info", {"Ξεκίνησε", "Retrying", "Βρέθηκαν", "Done.", "Ολοκληρώθηκε"}},
}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 4> LOG_COLORS = {{
    {"ok", "#1a7f37"},
    {"err", "#c62828"},
    {"warn", "#b36b00"},
    {"info", "#1a56b0"},
}};

}  // namespace

std::string_view log_kind(std::string_view message) {
    for (const auto& cls : LOG_KEYWORDS)
        for (auto keyword : cls.keywords)
            if (!keyword.empty() && message.find(keyword) != std::string_view::npos) return cls.kind;
    return {};
}

std::string_view log_color(std::string_view kind) {
    for (const auto& [name, color] : LOG_COLORS)
        if (name == kind) return color;
    return STATUS_DEFAULT_COLOR;
}

}  // namespace kivotos::app

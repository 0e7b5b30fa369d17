#include "app/log_kind.hpp"

#include <algorithm>
#include <array>
#include <cctype>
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
     {"ΣΦΑΛΜΑ", "AUTH ERROR", "HTTP ERROR", "NETWORK ERROR", "Failed", "Απέτυχ", "λάθος", "Διακόπηκε",
      "ΔΕΝ διαβάστηκε"}},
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

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// A keyword that is a number counts only as a number of its own: "429" in "(429)", never
// inside a MARK or an amount. Words of letters are plain substrings, as before.
bool contains_keyword(std::string_view message, std::string_view keyword) {
    const bool number = std::all_of(keyword.begin(), keyword.end(), is_digit);
    for (auto at = message.find(keyword); at != std::string_view::npos; at = message.find(keyword, at + 1)) {
        if (!number) return true;
        const auto end = at + keyword.size();
        const bool alone_before = at == 0 || !std::isalnum(static_cast<unsigned char>(message[at - 1]));
        const bool alone_after =
            end == message.size() || !std::isalnum(static_cast<unsigned char>(message[end]));
        if (alone_before && alone_after) return true;
    }
    return false;
}

}  // namespace

std::string_view log_kind(std::string_view message) {
    for (const auto& cls : LOG_KEYWORDS)
        for (auto keyword : cls.keywords)
            if (!keyword.empty() && contains_keyword(message, keyword)) return cls.kind;
    return {};
}

std::string_view log_color(std::string_view kind) {
    for (const auto& [name, color] : LOG_COLORS)
        if (name == kind) return color;
    return STATUS_DEFAULT_COLOR;
}

}  // namespace kivotos::app

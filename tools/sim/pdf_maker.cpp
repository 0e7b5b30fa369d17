#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/base64.hpp"
#include "scenario.hpp"
#include "support/make_pdf.hpp"

namespace kivotos::sim {

namespace {

// The font draws every character 600 units wide: 70 of them fit the A4 page at 11 points.
constexpr std::size_t LINE_CHARACTERS = 70;
// The font's encoding has room for this many characters beyond ASCII.
constexpr std::size_t FONT_EXTRA_CHARACTERS = 128;

// Lines of at most LINE_CHARACTERS characters (not bytes, so a Greek letter is never cut
// in half); a control character becomes a blank, and a character beyond what the font
// can carry becomes '?'.
std::vector<std::string> page_lines(const std::string& text) {
    std::vector<std::string> lines(1);
    std::size_t characters = 0;
    std::set<std::string> extra;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : 4;
        if ((lead & 0xC0) == 0x80 || i + length > text.size()) length = 1;
        std::string character = text.substr(i, length);
        i += length;
        if (length == 1 && lead >= 0x80) {
            character = "?";
        } else if (length == 1 && lead < 0x20) {
            character = " ";
        } else if (length > 1 && !extra.count(character)) {
            if (extra.size() < FONT_EXTRA_CHARACTERS)
                extra.insert(character);
            else
                character = "?";
        }
        if (characters == LINE_CHARACTERS) {
            lines.emplace_back();
            characters = 0;
        }
        lines.back() += character;
        ++characters;
    }
    return lines;
}

}  // namespace

// The test PDFs' writer: Greek text is drawn and extracted as Greek, not as '?'.
std::string make_pdf(const std::string& text) {
    return test::make_pdf(page_lines(text));
}

std::string base64_encode(const std::string& bytes) {
    return platform::base64_encode(bytes);
}

// Lenient, as scenario files are written by hand (line ends inside the text); text that
// is not Base64 at all is a scenario error, not an empty body.
std::string base64_decode(const std::string& text) {
    auto bytes = platform::base64_decode(text, platform::Base64Text::lenient);
    if (!bytes) throw std::runtime_error("body_base64 is not Base64");
    return *bytes;
}

}  // namespace kivotos::sim

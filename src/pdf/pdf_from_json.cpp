/*
 * Digs a PDF out of a JSON answer and decodes HTML character references; the two jobs share no
 * state. The JSON side parses leniently, walks the values and returns the first string that really
 * decodes to a PDF. The HTML side copies the text in one pass and leaves whatever it does not
 * recognise as it was written.
 */
#include <vector>

#include <nlohmann/json.hpp>

#include "common/strings.hpp"
#include "common/utf8.hpp"
#include "pdf/pdf_from_json.hpp"
#include "platform/base64.hpp"

namespace kivotos::pdf {
namespace {

// Invalid UTF-8 becomes U+FFFD so that the JSON reader accepts the text.
constexpr std::string_view REPLACEMENT_CHARACTER = "\xEF\xBF\xBD";

}  // namespace

std::optional<std::string> pdf_from_json(std::string_view body) {
    const std::string_view start = trim_view(body);
    // Bodies that cannot be an object or array, such as HTML pages, are turned away before the
    // cost of repairing and parsing them.
    if (start.empty() || (start.front() != '{' && start.front() != '[')) return std::nullopt;

    // Member order as written: which PDF is chosen must not depend on the key names.
    nlohmann::ordered_json root =
        nlohmann::ordered_json::parse(utf8_replacing_invalid(body, REPLACEMENT_CHARACTER), nullptr, false);
    // Parsing runs with exceptions off, so malformed JSON arrives here as a discarded value.
    if (root.is_discarded()) return std::nullopt;

    // Depth-first with an explicit stack: members are visited from the last to the first.
    std::vector<const nlohmann::ordered_json*> stack{&root};
    // With two PDFs in {"a": P1, "b": P2} the result is P2. The stacked pointers stay valid
    // because root is not changed during the walk.
    while (!stack.empty()) {
        const nlohmann::ordered_json* value = stack.back();
        stack.pop_back();
        if (value->is_object() || value->is_array()) {
            for (const auto& child : *value) stack.push_back(&child);
        } else if (value->is_string()) {
            const std::string& text = value->get_ref<const std::string&>();
            // The mark must open the string; this spares decoding every other text.
            if (text.rfind(PDF_BASE64_MARK, 0) != 0) continue;
            auto bytes = platform::base64_decode(text, platform::Base64Text::lenient);
            // A string that fails to decode or lacks the PDF header does not end the search.
            if (bytes && bytes->rfind("%PDF", 0) == 0) return bytes;
        }
    }
    return std::nullopt;
}

// Decoded output is not scanned again, so "&amp;lt;" becomes "&lt;" and not "<". Names are
// case-sensitive.
std::string html_unescape(std::string_view text) {
    static const std::pair<std::string_view, std::string_view> named[] = {
        {"amp", "&"}, {"lt", "<"},    {"gt", ">"},     {"quot", "\""}, {"apos", "'"},   {"nbsp", "\xC2\xA0"},
        {"sol", "/"}, {"quest", "?"}, {"equals", "="}, {"num", "#"},   {"percnt", "%"}, {"colon", ":"}};
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '&') {
            out += text[i++];
            continue;
        }
        std::size_t semi = text.find(';', i + 1);
        // At most 11 characters may stand between "&" and ";". Beyond that the "&" is taken as
        // plain text.
        if (semi == std::string_view::npos || semi - i > 12) {
            out += text[i++];
            continue;
        }
        std::string_view entity = text.substr(i + 1, semi - i - 1);
        bool done = false;
        if (!entity.empty() && entity[0] == '#') {
            unsigned long cp = 0;
            bool hex = entity.size() > 1 && (entity[1] == 'x' || entity[1] == 'X');
            std::string_view digits = entity.substr(hex ? 2 : 1);
            bool valid = !digits.empty();
            for (char c : digits) {
                int d = (c >= '0' && c <= '9')          ? c - '0'
                        : hex && (c >= 'a' && c <= 'f') ? c - 'a' + 10
                        : hex && (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                        : -1;
                if (d < 0)
                    valid = false;
                else
                    cp = cp * (hex ? 16 : 10) + static_cast<unsigned long>(d);
                // Checked after each digit, so a long number stops just past the Unicode limit and
                // cp cannot overflow.
                if (cp > 0x10FFFF) valid = false;
                if (!valid) break;
            }
            // Zero and the surrogate range are not turned into characters; such references stay as
            // written. The rest is encoded as UTF-8: 0x20AC takes the three-byte branch and gives
            // E2 82 AC.
            if (valid && cp > 0 && !(cp >= 0xD800 && cp <= 0xDFFF)) {
                if (cp < 0x80)
                    out += static_cast<char>(cp);
                else if (cp < 0x800)
                    out += static_cast<char>(0xC0 | (cp >> 6)), out += static_cast<char>(0x80 | (cp & 0x3F));
                else if (cp < 0x10000)
                    out += static_cast<char>(0xE0 | (cp >> 12)),
                        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                        out += static_cast<char>(0x80 | (cp & 0x3F));
                else
                    out += static_cast<char>(0xF0 | (cp >> 18)),
                        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
                        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                        out += static_cast<char>(0x80 | (cp & 0x3F));
                done = true;
            }
        } else {
            for (const auto& [name, value] : named) {
                if (entity == name) {
                    out += value;
                    done = true;
                    break;
                }
            }
        }
        if (done) {
            i = semi + 1;
        } else {
            // Only the "&" is copied and scanning resumes right after it, so in "&x&amp;" the
            // second reference is still decoded and the result is "&x&".
            out += text[i++];
        }
    }
    return out;
}

}  // namespace kivotos::pdf

/*
 * Text helpers for the simulator: one escapes characters for XML, the other lowers ASCII letters.
 */
#include "sim_text.hpp"

namespace kivotos::sim {

std::string xml_escape(const std::string& text) {
    std::string out;
    // One pass over the input, so the ampersands of inserted entities are not escaped again.
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string lower(std::string text) {
    // Bytes outside A to Z, such as UTF-8 Greek, stay unchanged.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace kivotos::sim

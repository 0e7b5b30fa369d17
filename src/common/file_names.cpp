#include "common/file_names.hpp"

#include <array>

#include "common/strings.hpp"

namespace kivotos {
namespace {

constexpr std::string_view FORBIDDEN = "\\/:*?\"<>|";

std::string replace_forbidden(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 32 || FORBIDDEN.find(c) != std::string_view::npos) c = '_';
    }
    return out;
}

// "_" + name, built forwards (GCC 12 warns falsely about inserting at the front).
std::string with_underscore(std::string_view name) {
    std::string out;
    out.reserve(name.size() + 1);
    out += '_';
    out += name;
    return out;
}

bool is_device_name(std::string_view name) {
    const std::string stem = to_upper_ascii(name.substr(0, name.find('.')));
    static constexpr std::array<std::string_view, 4> plain = {"AUX", "CON", "NUL", "PRN"};
    for (auto p : plain)
        if (stem == p) return true;
    return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' &&
           stem[3] <= '9';
}

// A document's file named after its MARK, with the extension given.
std::string safe_document_file_name(std::string_view mark, std::string_view extension) {
    std::string stem = mark.empty() ? std::string(1, '_') : replace_forbidden(mark);
    if (is_device_name(stem)) stem = with_underscore(stem);
    stem += extension;
    return stem;
}

}  // namespace

std::string sanitize_folder_name(std::string_view name) {
    std::string out = trim(replace_forbidden(name));
    while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
    if (out.empty()) return "_";
    if (is_device_name(out)) return with_underscore(out);
    return out;
}

std::string safe_pdf_file_name(std::string_view mark) {
    return safe_document_file_name(mark, ".pdf");
}

std::string safe_xml_file_name(std::string_view mark) {
    return safe_document_file_name(mark, ".xml");
}

std::string safe_month_folder_name(std::string_view date) {
    return sanitize_folder_name(date.substr(0, 7));
}

}  // namespace kivotos

// The parts of the platform layer that are the same everywhere.
#include "platform/platform.hpp"

namespace kivotos::platform {

bool is_web_link(std::string_view text) {
    auto colon = text.find("://");
    if (colon == std::string_view::npos) return false;
    std::string scheme(text.substr(0, colon));
    for (char& c : scheme)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (scheme != "http" && scheme != "https") return false;
    std::string_view authority = text.substr(colon + 3);
    authority = authority.substr(0, authority.find_first_of("/?#\\"));
    auto at = authority.rfind('@');
    if (at != std::string_view::npos) authority.remove_prefix(at + 1);
    return !authority.empty() && authority.front() != ':';
}

bool open_web_link(std::string_view url) {
    if (!is_web_link(url)) return false;
    static const char* hex = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char c : url) {
        if (c <= 0x20 || c == 0x7F || c == '"' || c == '<' || c == '>') {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 15];
        } else {
            encoded += static_cast<char>(c);
        }
    }
    return open_with_default_handler(encoded);
}

bool is_protected_text(std::string_view value) {
    return value.starts_with("sbox:") || value.starts_with("dpapi:");
}

// Through char8_t so that the text is taken as UTF-8 on every system (a plain
// std::string would be read in the Windows code page there).
std::filesystem::path to_path(std::string_view utf8) {
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string from_path(const std::filesystem::path& path) {
    auto u8 = path.u8string();
    return std::string(reinterpret_cast<const char*>(u8.data()), u8.size());
}

void* module_entry(std::string_view name, const char* entry, std::string* error) {
    const auto file = module_file(name);
    const auto library = open_library(file, error);
    if (!library) return nullptr;
    void* address = library_symbol(*library, entry);
    if (!address && error) *error = std::string("no ") + entry + " in " + from_path(file);
    return address;
}

}  // namespace kivotos::platform

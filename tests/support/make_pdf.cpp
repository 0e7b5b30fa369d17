#include "support/make_pdf.hpp"

#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

namespace kivotos::test {
namespace {

// Decodes one UTF-8 sequence at `i` (advancing it); input is trusted test text.
char32_t next_code_point(std::string_view s, std::size_t& i) {
    const auto b = static_cast<unsigned char>(s[i]);
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : 4;
    char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < len && i + k < s.size(); ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += len;
    return cp;
}

std::string hex4(char32_t cp) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (int shift = 12; shift >= 0; shift -= 4) out += digits[(cp >> shift) & 0xF];
    return out;
}

// Builds the file from its objects, computing the cross-reference offsets.
std::string assemble(const std::vector<std::string>& objects) {
    std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t n = 0; n < objects.size(); ++n) {
        offsets.push_back(out.size());
        out += std::to_string(n + 1) + " 0 obj\n" + objects[n] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t off : offsets) {
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

std::string stream_object(const std::string& content) {
    return "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
}

}  // namespace

std::string make_pdf(const std::vector<std::string>& lines) {
    return make_pdf_pages({lines});
}

std::string make_pdf_pages(const std::vector<std::vector<std::string>>& pages) {
    // Non-ASCII characters get the codes 128..255 of a custom encoding, each named
    // uniXXXX so that readers map them back to Unicode.
    std::map<char32_t, int> codes;
    std::vector<std::string> contents;
    for (const auto& lines : pages) {
        std::string content = "BT\n/F1 11 Tf\n14 TL\n50 790 Td\n";
        for (const auto& line : lines) {
            std::string encoded;
            for (std::size_t i = 0; i < line.size();) {
                const char32_t cp = next_code_point(line, i);
                int code;
                if (cp < 0x80) {
                    code = static_cast<int>(cp);
                } else {
                    auto it = codes.find(cp);
                    if (it == codes.end()) {
                        if (codes.size() >= 128)
                            throw std::runtime_error("make_pdf: too many distinct non-ASCII characters");
                        it = codes.emplace(cp, 128 + static_cast<int>(codes.size())).first;
                    }
                    code = it->second;
                }
                if (code == '(' || code == ')' || code == '\\') {
                    encoded += '\\';
                    encoded += static_cast<char>(code);
                } else if (code < 0x20 || code >= 0x80) {
                    char esc[6];
                    std::snprintf(esc, sizeof esc, "\\%03o", code);
                    encoded += esc;
                } else {
                    encoded += static_cast<char>(code);
                }
            }
            content += "(" + encoded + ") Tj T*\n";
        }
        content += "ET";
        contents.push_back(std::move(content));
    }

    std::string differences;
    for (const auto& [cp, code] : codes) differences += " " + std::to_string(code) + " /uni" + hex4(cp);
    // Explicit widths: without them the Greek codes would be zero-width and readers
    // would take repeated letters for overprinted duplicates.
    std::string widths;
    for (int code = 32; code <= 255; ++code) widths += " 600";
    const std::string font =
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 255 "
        "/Widths [" +
        widths +
        " ] /Encoding << /Type /Encoding "
        "/BaseEncoding /WinAnsiEncoding /Differences [" +
        differences + " ] >> >>";
    // Objects: 1 catalog, 2 page tree, a page and its content per page, the font last.
    const std::string font_ref = std::to_string(3 + 2 * contents.size()) + " 0 R";
    std::string kids;
    for (std::size_t p = 0; p < contents.size(); ++p)
        kids += (p ? " " : "") + std::to_string(3 + 2 * p) + " 0 R";
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) + " >>",
    };
    for (std::size_t p = 0; p < contents.size(); ++p) {
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 " +
                          font_ref + " >> >> /Contents " + std::to_string(4 + 2 * p) + " 0 R >>");
        objects.push_back(stream_object(contents[p]));
    }
    objects.push_back(font);
    return assemble(objects);
}

std::string make_text_pdf(std::string_view text) {
    std::vector<std::string> lines;
    std::string current;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    lines.push_back(current);
    return make_pdf(lines);
}

std::string make_pdf_without_text() {
    return assemble({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << >> /Contents 4 0 R >>",
        stream_object("0.5 g\n50 50 495 742 re f"),
    });
}

}  // namespace kivotos::test

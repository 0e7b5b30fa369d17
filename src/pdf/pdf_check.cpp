#include "pdf/pdf_check.hpp"

#include <system_error>

#include "common/atomic_file.hpp"
#include "common/document_text.hpp"
#include "common/output.hpp"
#include "common/strings.hpp"
#include "platform/platform.hpp"
#include "render/render_stack.hpp"

namespace kivotos::pdf {
namespace {

// Less text than this cannot be judged (scans, PDFs without a text layer).
constexpr std::size_t MIN_TEXT_CHARS = 20;

std::size_t code_points(std::string_view text) {
    std::size_t n = 0;
    for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

bool names_client(std::string_view text, std::string_view digits, std::string_view afm,
                  std::string_view mark) {
    return names_mark_or_afm(text, afm, mark) || names_mark_or_afm(digits, afm, mark);
}

void append_digits(std::string& digits, std::string_view text) {
    for (char c : text)
        if (c >= '0' && c <= '9') digits += c;
}

}  // namespace

Verdict text_looks_right(const std::optional<std::string>& text, std::string_view afm,
                         std::string_view mark) {
    if (!text || code_points(trim_view(*text)) < MIN_TEXT_CHARS) return Verdict::undetermined;
    // Invoices print the ΑΦΜ and the MARK with blanks or dots between digit groups;
    // the digits run together find them anyway.
    std::string digits;
    append_digits(digits, *text);
    return names_client(*text, digits, afm, mark) ? Verdict::yes : Verdict::no;
}

Verdict pdf_looks_right(std::string_view bytes, std::string_view afm, std::string_view mark) {
    // Page by page, stopping at the first page after which the text read so far names
    // the client: the rest could only lengthen the text, never change a yes.
    std::string text, digits;
    bool first = true, named = false;
    const bool read = for_each_page_text(bytes, [&](std::string_view page) {
        if (!first) text += ' ';
        first = false;
        text.append(page);
        append_digits(digits, page);
        named = code_points(trim_view(text)) >= MIN_TEXT_CHARS && names_client(text, digits, afm, mark);
        return !named;
    });
    if (!read || (!named && code_points(trim_view(text)) < MIN_TEXT_CHARS)) return Verdict::undetermined;
    return named ? Verdict::yes : Verdict::no;
}

std::filesystem::path work_file_for(const std::filesystem::path& target) {
    return render::render_work_file(target);
}

void write_pdf_file(std::string_view bytes, const std::filesystem::path& target) {
    const auto work = work_file_for(target);
    // Named after the folder: a write that fails says that the month folder is unusable,
    // and why (the log shows the code's text).
    if (auto written = write_file_atomic(target, bytes, work); !written)
        throw std::filesystem::filesystem_error(
            "cannot write " + platform::from_path(target) + ": " + written.error(), target.parent_path(),
            written.code() ? written.code() : std::make_error_code(std::errc::io_error));
}

bool verified_save(std::string_view bytes, const std::filesystem::path& target, std::string_view mark,
                   std::string_view afm, std::string_view label) {
    if (pdf_looks_right(bytes, afm, mark) == Verdict::no) {
        log(LineKind::warn, "    Mark " + std::string(mark) + ": το PDF από " + std::string(label) +
                                " δεν αναφέρει ούτε το ΑΦΜ του πελάτη ούτε τον MARK - ΔΕΝ αποθηκεύτηκε "
                                "(άλλου το παραστατικό;).");
        return false;
    }
    write_pdf_file(bytes, target);
    return true;
}

}  // namespace kivotos::pdf

/*
 * Lays a structured document out as an HTML page, has a printer turn it into PDF bytes and passes
 * these to the same verified save as other PDFs. One overload takes the printer from its caller;
 * the other supplies the process's render stack and forwards to it.
 */
#include "pdf/structured_pdf.hpp"

#include "common/file_names.hpp"
#include "common/output.hpp"
#include "einvoice/invoice_html.hpp"
#include "pdf/pdf_check.hpp"
#include "platform/platform.hpp"
#include "render/render_stack.hpp"

namespace kivotos::pdf {

bool save_pdf_from_structured(const einvoice::Document& document, const std::string& mark,
                              const std::filesystem::path& month_folder, const std::string& afm,
                              const HtmlPrinter& print, std::string_view type_label) {
    const std::optional<std::string> bytes = print(einvoice::invoice_html(document, type_label), mark);
    // No bytes means that the print failed; no file has been touched yet.
    if (!bytes) return false;
    // A MARK is outside data: it names the file but can never leave the folder.
    const auto target = month_folder / platform::to_path(safe_pdf_file_name(mark));
    // The success line below is logged only once this has accepted and saved the bytes.
    if (!verified_save(*bytes, target, mark, afm, STRUCTURED_PDF_LABEL)) return false;
    log(LineKind::ok, "    Mark " + mark + ": PDF φτιαγμένο από τα δομημένα στοιχεία (" +
                          std::string(einvoice::form_name(document.form)) +
                          "), αφού ο πάροχος δεν έδωσε PDF.");
    return true;
}

bool save_pdf_from_structured(const einvoice::Document& document, const std::string& mark,
                              const std::filesystem::path& month_folder, const std::string& afm,
                              std::string_view type_label) {
    // Built on the first call and shared by later ones, which works because the lambda captures
    // nothing.
    static const HtmlPrinter process_printer = [](std::string_view html, std::string_view m) {
        return render::print_html_to_pdf(html, m);
    };
    return save_pdf_from_structured(document, mark, month_folder, afm, process_printer, type_label);
}

}  // namespace kivotos::pdf

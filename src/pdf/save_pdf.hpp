#pragma once
// Turning one document's link into a verified <MARK>.pdf in its month folder.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "net/guarded_fetch.hpp"

namespace kivotos::pdf {

// Why an attempt ended without a saved PDF: what the last step that failed met, except
// that a PDF refused for not naming the client is the cause whatever came after it.
enum class SaveFailure {
    none,        // saved
    no_answer,   // a request got no answer (connection, time limit)
    status,      // an answer with an error status (`status`)
    not_pdf,     // an answer without a PDF in it
    not_client,  // a PDF that names neither the client's ΑΦΜ nor the MARK
    render,      // a viewer page that could not be printed to a PDF
    given_up,    // the provider's host was given up for this run (breaker, pause)
};

struct SaveOutcome {
    bool saved = false;
    SaveFailure failure = SaveFailure::none;
    long status = 0;  // for SaveFailure::status
};

// Tries, in a fixed order, every way of getting the provider's genuine PDF for the
// link, cleaned as clean_pdf_url cleans it (document_link.hpp) (Epsilon getfile, the official "/pdf" address,
// the link itself, provider rules for viewer pages, rendering) and saves it as <MARK>.pdf in `month_folder`
// (which the caller has created). True when the file was saved. Network trouble never escapes: it ends in
// false with a log line. A failure to write the file throws std::filesystem::filesystem_error, for the caller
// to handle.
bool save_pdf_from_url(net::FetchSession& session, const std::string& link, const std::string& mark,
                       const std::filesystem::path& month_folder, const net::Credentials& credentials,
                       const std::string& afm);

// Renders a viewer page to a PDF at the target (render_page_to_pdf's shape).
using PageRenderer = std::function<bool(std::string_view url, const std::filesystem::path& target,
                                        std::string_view mark, std::string_view afm)>;

// The same with the renderer given (the one above uses the process's render stack).
bool save_pdf_from_url(net::FetchSession& session, const std::string& link, const std::string& mark,
                       const std::filesystem::path& month_folder, const net::Credentials& credentials,
                       const std::string& afm, const PageRenderer& render);

// The same attempt, saying why it failed.
SaveOutcome save_pdf_outcome(net::FetchSession& session, const std::string& link, const std::string& mark,
                             const std::filesystem::path& month_folder, const net::Credentials& credentials,
                             const std::string& afm);
SaveOutcome save_pdf_outcome(net::FetchSession& session, const std::string& link, const std::string& mark,
                             const std::filesystem::path& month_folder, const net::Credentials& credentials,
                             const std::string& afm, const PageRenderer& render);

}  // namespace kivotos::pdf

/*
 * Asks a download link for its structured forms one after another, has each body checked against
 * the document's MARK and ΑΦΜ, and files an accepted one as XML. The fetch itself writes nothing:
 * it hands the bytes back, and its caller files them. The later try joins both steps, after
 * admitting and pacing the host. The session is the state shared between calls: it is told of
 * answers and failures to connect, and a host it holds as tripped is not asked.
 */
#include "pdf/structured_fetch.hpp"

#include <vector>

#include "common/atomic_file.hpp"
#include "common/file_names.hpp"
#include "common/output.hpp"
#include "common/strings.hpp"
#include "common/utf8.hpp"
#include "pdf/structured_links.hpp"
#include "platform/platform.hpp"

namespace kivotos::pdf {
namespace {

// An answer worth asking for again: the server's own trouble, its rate limit or its
// time limit. Any other refusal (404 for a form not offered, 403, ...) stands.
bool passing_status(long status) {
    return status == 408 || status == 429 || status >= 500;
}

// Counted in characters and not bytes, since a Greek letter takes two bytes in UTF-8.
constexpr std::size_t DETAIL_CHARS = 160;
// Closes the log lines of attempts that end as `retry`. It brings its own dash and full stop, so
// the text before it must have neither.
constexpr std::string_view LATER = " - ξαναδοκιμάζεται στο επόμενο τρέξιμο.";

void line(const std::string& mark, const std::string& text) {
    log("    Mark " + mark + ": " + text);
}

}  // namespace

StructuredFetch fetch_structured_document(net::FetchSession& session, const std::string& link,
                                          const std::string& mark, const net::Credentials& credentials,
                                          const std::string& afm) {
    // Starts as `none`, so an empty link ends as final, with no request and no log line.
    StructuredFetch out;
    const std::vector<StructuredLink> forms = structured_document_urls(link);
    if (forms.empty()) return out;
    const std::string host = net::url_host(link);
    // One look before the loop is enough, because a failure to connect inside it returns at once.
    // The end is `retry` and not `none`: nothing was learnt about the document itself.
    if (session.is_tripped(host)) {
        line(mark, "το δομημένο παραστατικό δεν ζητήθηκε, ο διακομιστής " + host +
                       " παραλείπεται σε αυτό το τρέξιμο" + std::string(LATER));
        out.end = StructuredEnd::retry;
        return out;
    }
    // Empty unless the link is on the tax authority's domain; re-checked at every hop.
    const net::Credentials allowed =
        net::auth_headers_for(link, credentials, session.settings().aade_host_suffix);
    net::RequestOptions options;
    options.max_body = STRUCTURED_MAX_BYTES;

    // Set by a passing status and not cleared by later forms: 503 for EN16931 and then 404 for
    // myDATA still ends as `retry`. An accepted form returns before this is read.
    bool again = false;
    std::vector<std::string> notes;  // what each form gave, for the closing line
    for (const StructuredLink& form : forms) {
        const std::string name(form.form);
        net::FetchResult result = allowed.empty() ? session.plain_get(form.url, options)
                                                  : session.get_with_creds(form.url, allowed, options);
        if (!result.ok()) {
            // Must come before the general error branch, which would end the fetch as `retry`.
            // Here the next form is still tried and `again` stays as it was, so two oversized
            // forms end as `none`.
            if (result.error.kind == net::RequestErrorKind::too_large) {
                session.report_answer(host);  // it answered, with more than an invoice
                notes.push_back(name + " πάνω από " + std::to_string(STRUCTURED_MAX_BYTES / (1024 * 1024)) +
                                " MB");
                continue;
            }
            // Other request errors also end the fetch as `retry`, but they are not reported as a
            // failure to connect.
            if (result.error.kind == net::RequestErrorKind::connection_failure)
                session.report_connection_failure(host);
            line(mark, "το δομημένο παραστατικό (" + name +
                           ") δεν ήρθε: " + net::safe_err(result.error.text) + std::string(LATER));
            out.end = StructuredEnd::retry;
            return out;
        }
        // Reported before the status is looked at: even a 500 shows that the host answers.
        session.report_answer(host);
        net::Response& answer = *result.response;
        // Only 200 goes on to the check; a 204, for example, is noted as a final refusal of that
        // form.
        if (answer.status != 200) {
            notes.push_back(name + " " + std::to_string(answer.status));
            again = again || passing_status(answer.status);
            continue;
        }
        einvoice::Reading reading = einvoice::check_structured_document(answer.body, afm, mark);
        if (reading.verdict == einvoice::Verdict::accepted) {
            out.end = StructuredEnd::accepted;
            // A view into the suffix constants and not into `forms`, so it stays valid after the
            // return.
            out.form = form.form;
            out.bytes = std::move(answer.body);
            out.document = std::move(reading.document);
            return out;
        }
        // A refusal by the check leaves `again` alone: the same body would be refused next time,
        // so only the other form can still help.
        std::string refusal = "το δομημένο παραστατικό (" + name +
                              ") ΔΕΝ κρατήθηκε: " + std::string(einvoice::verdict_text(reading.verdict));
        if (!reading.detail.empty()) refusal += " (" + utf8_first_chars(reading.detail, DETAIL_CHARS) + ")";
        line(mark, refusal + ".");
        notes.push_back(name + " απορρίφθηκε");
    }
    if (again) {
        line(mark,
             "το δομημένο παραστατικό δεν δόθηκε τώρα (" + join(notes, ", ") + ")" + std::string(LATER));
        out.end = StructuredEnd::retry;
    } else {
        line(mark, "ο πάροχος δεν δίνει δομημένο παραστατικό (" + join(notes, ", ") + ").");
        out.end = StructuredEnd::none;
    }
    return out;
}

std::filesystem::path file_structured_document(std::string_view bytes,
                                               const std::filesystem::path& month_folder,
                                               const std::string& mark, std::string_view form) {
    // A MARK is outside data: it names the file but can never leave the folder.
    const std::string name = safe_xml_file_name(mark);
    const auto target = month_folder / platform::to_path(name);
    // Placed beside the target so that the last step stays within one file system. The added
    // ending keeps an unfinished file from looking like an .xml.
    const auto work = month_folder / platform::to_path(name + ".part");
    if (auto written = write_file_atomic(target, bytes, work); !written)
        throw std::filesystem::filesystem_error(written.error(), target, written.code());
    line(mark, "δομημένο παραστατικό (" + std::string(form) + ") αποθηκεύτηκε ως " + name + ".");
    return target;
}

StructuredFetch retry_structured_document(net::FetchSession& session, const std::string& link,
                                          const std::string& mark, const std::filesystem::path& month_folder,
                                          const net::Credentials& credentials, const std::string& afm) {
    const std::string host = net::url_host(link);
    // Admission comes before pacing, so a refused host costs no wait.
    if (!session.admit(host)) {
        line(mark, "το δομημένο παραστατικό δεν ζητήθηκε, ο διακομιστής " + host +
                       " παραλείπεται σε αυτό το τρέξιμο" + std::string(LATER));
        StructuredFetch refused;
        refused.end = StructuredEnd::retry;
        return refused;
    }
    session.pace(host);
    StructuredFetch fetched = fetch_structured_document(session, link, mark, credentials, afm);
    if (fetched.end != StructuredEnd::accepted) return fetched;
    // Throws when the file cannot be written, so a returned `accepted` means that the XML is in
    // the folder.
    file_structured_document(fetched.bytes, month_folder, mark, fetched.form);
    // The bytes are on disk by now; `form` and `document` stay for the caller.
    fetched.bytes.clear();
    return fetched;
}

}  // namespace kivotos::pdf

// The fixed order of attempts for one document: Epsilon getfile, the official "/pdf"
// address, the link itself, the provider rules for viewer pages, rendering.
#include "pdf/save_pdf.hpp"

#include "common/file_names.hpp"
#include "common/output.hpp"
#include "net/response_kind.hpp"
#include "pdf/link_rules.hpp"
#include "pdf/pdf_check.hpp"
#include "pdf/pdf_from_json.hpp"
#include "platform/platform.hpp"
#include "render/render_stack.hpp"

namespace kivotos::pdf {
namespace {

// How a stage before the link itself ended: the attempt is over, with the PDF saved or
// not, or it goes on with the link itself.
enum class StageEnd { saved, failed, go_on };

// One attempt to save one document. The stages run in turn and leave their result in failure_,
// status_ and rejected_, from which outcome() builds the answer, so an object serves a single
// call. The session, its settings and the renderer are held by reference and must outlive it; the
// link, MARK and ΑΦΜ are copied.
class Attempt {
public:
    Attempt(net::FetchSession& session, const std::string& link, const std::string& mark,
            const std::filesystem::path& month_folder, const net::Credentials& credentials,
            const std::string& afm, const PageRenderer& render)
        : session_(session),
          settings_(session.settings()),
          link_(link),
          mark_(mark),
          afm_(afm),
          // A MARK is outside data: it names the file but can never leave the folder.
          target_(month_folder / platform::to_path(safe_pdf_file_name(mark))),
          // From here on the credentials are empty unless the link is on AADE's domain.
          credentials_(net::auth_headers_for(link_, credentials, settings_.aade_host_suffix)),
          host_(net::url_host(link_)),
          render_(render) {}

    // The attempt, then why it failed.
    SaveOutcome outcome() {
        SaveOutcome out;
        out.saved = run();
        // A save wins over earlier trouble: a PDF refused at one address does not matter once
        // another address gave the right one.
        if (out.saved) return out;
        // A refused PDF outranks whatever happened later: if the "/pdf" address gave another
        // client's document and the link then answered 404, the reason is not_client, not status.
        out.failure = rejected_ ? SaveFailure::not_client : failure_;
        // A false result that recorded no reason is still reported as a failure, never as none.
        if (out.failure == SaveFailure::none) out.failure = SaveFailure::not_pdf;
        if (out.failure == SaveFailure::status) out.status = status_;
        return out;
    }

private:
    bool run() {
        // Asked before anything is requested: a host that is not admitted ends the attempt here,
        // with no stage run.
        if (!session_.admit(host_)) return fail(SaveFailure::given_up);
        session_.pace(host_);
        bool official_tried = false;
        // An address here means only that the link has the right form. On a host outside the
        // Epsilon suffix the stage may still hand over to the link itself.
        if (const auto getfile = epsilon_pdf_url(link_, settings_)) {
            if (const StageEnd end = epsilon_stage(*getfile); end != StageEnd::go_on)
                return end == StageEnd::saved;
            // epsilon_stage has already asked for the "/pdf" address, so official_stage would only
            // repeat that request.
            official_tried = true;
        }
        if (!official_tried) {
            // Absent for a link that already ends in "/pdf"; link_stage then fetches that address
            // directly.
            if (const auto official = official_pdf_url(link_)) {
                if (const StageEnd end = official_stage(*official); end != StageEnd::go_on)
                    return end == StageEnd::saved;
            }
        }
        return link_stage();
    }

    // Returns false so that a caller can record the reason and leave in one statement. A later
    // call replaces both values, and status falls back to 0 unless it is given.
    bool fail(SaveFailure failure, long status = 0) {
        failure_ = failure;
        status_ = status;
        return false;
    }

    void line(const std::string& text, LineKind kind = LineKind::none) const {
        log(kind, "    Mark " + mark_ + ": " + text);
    }

    // A request error ends the attempt: only a failure to connect charges the breaker.
    bool request_failed(const net::RequestError& error) {
        if (error.kind == net::RequestErrorKind::connection_failure)
            session_.report_connection_failure(host_);
        log(LineKind::err,
            "    Failed to download PDF for mark " + mark_ + ": " + net::safe_err(error.text) + ". Skipped.");
        return fail(SaveFailure::no_answer);
    }

    // With the credentials only when they survived the allow-list.
    net::FetchResult link_get(const std::string& url) {
        // Called for link_ and for the "/pdf" address built from it, the link the credentials were
        // filtered for. Getfile addresses and those found in a viewer page go through plain_get
        // instead.
        if (credentials_.empty()) return session_.plain_get(url);
        return session_.get_with_creds(url, credentials_);
    }

    // False means that the content check refused the PDF, and rejected_ then stays set for the
    // rest of the attempt. A file that cannot be written is not a refusal: the filesystem_error
    // from write_pdf_file passes through every stage to the caller.
    bool save(std::string_view bytes, std::string_view label) {
        if (verified_save(bytes, target_, mark_, afm_, label)) return true;
        rejected_ = true;
        return false;
    }

    // request_failed for the stages that answer with a StageEnd; the false it returns is not
    // needed here.
    StageEnd stage_failed(const net::RequestError& error) {
        request_failed(error);
        return StageEnd::failed;
    }

    // Tries getfile, then the "/pdf" address, both without credentials. A request error ends the
    // attempt on any host. If neither gives an accepted PDF, an Epsilon host ends it too, while
    // another host goes on to the link itself.
    StageEnd epsilon_stage(const std::string& getfile) {
        const net::FetchResult first = session_.plain_get(getfile);
        if (!first.ok()) return stage_failed(first.error);
        // Any status counts as an answer, a 404 or 500 included: the host was reached.
        session_.report_answer(host_);
        const net::Response& got = *first.response;
        // The order matters: save() runs only on a 200 with a PDF body, because it writes the
        // file. If it refuses the content, the "/pdf" address below still gets its turn.
        if (got.status == 200 && net::is_pdf_body(got.body) && save(got.body, "Epsilon getfile")) {
            line("γνήσιο PDF μέσω Epsilon getfile (χωρίς Cloudflare).", LineKind::ok);
            return StageEnd::saved;
        }
        // The Epsilon viewer's redirects lead to its anti-bot check, never to a PDF.
        const bool epsilon_host = is_epsilon_host(host_, settings_);
        // A link that already ends in "/pdf" is itself the official address.
        const std::string official = official_pdf_url(link_).value_or(link_);
        const net::FetchResult second = session_.plain_get(official, {}, /*follow_redirects=*/!epsilon_host);
        if (!second.ok()) return stage_failed(second.error);
        const net::Response& answer = *second.response;  // deliberately not reported to the breaker
        if (answer.status == 200 && net::is_pdf_body(answer.body) &&
            save(answer.body, "επίσημο /pdf (Epsilon)")) {
            line("γνήσιο PDF μέσω του επίσημου «/pdf» (Epsilon).", LineKind::ok);
            return StageEnd::saved;
        }
        if (epsilon_host) {
            line("Epsilon χωρίς διαθέσιμο PDF (getfile " + std::to_string(got.status) + ", /pdf " +
                 std::to_string(answer.status) + ") - μένει εκκρεμές.");
            // The "/pdf" status is preferred unless it was 200. Getfile 404 with "/pdf" 403
            // reports 403; getfile 404 with "/pdf" 200 but no PDF reports 404; two 200 answers
            // leave no status to blame and become not_pdf.
            const long status = answer.status != 200 ? answer.status : got.status;
            if (status != 200)
                fail(SaveFailure::status, status);
            else
                fail(SaveFailure::not_pdf);
            return StageEnd::failed;
        }
        // Only the path looked like Epsilon's, so a miss here says nothing about the link, which
        // is tried next.
        line("το endpoint τύπου Epsilon του " + host_ + " απάντησε " + std::to_string(got.status) +
             " - δοκιμή της σελίδας.");
        return StageEnd::go_on;
    }

    // Ends the attempt only with a saved PDF or a request error. Every other result goes on
    // without recording a reason, because the link itself may still deliver and sets its own.
    StageEnd official_stage(const std::string& official) {
        const net::FetchResult result = link_get(official);
        if (!result.ok()) return stage_failed(result.error);
        session_.report_answer(host_);
        const net::Response& answer = *result.response;
        if (answer.status != 200) return StageEnd::go_on;
        // A PDF that save() refuses does not fall into the JSON branch; it goes straight on to the
        // link.
        if (net::is_pdf_body(answer.body)) {
            if (save(answer.body, "επίσημο /pdf")) {
                line("γνήσιο PDF μέσω του επίσημου «/pdf».", LineKind::ok);
                return StageEnd::saved;
            }
        } else if (const auto inner = pdf_from_json(answer.body); inner && save(*inner, "PDF μέσα σε JSON")) {
            line("γνήσιο PDF μέσα σε απάντηση JSON (base64).", LineKind::ok);
            return StageEnd::saved;
        }
        return StageEnd::go_on;
    }

    // The last stage, so it returns the final result: a PDF is saved, an HTML page goes to
    // viewer_page, another 200 body is searched as JSON, and the rest is logged and recorded as a
    // failure.
    bool link_stage() {
        const net::FetchResult result = link_get(link_);
        if (!result.ok()) return request_failed(result.error);
        session_.report_answer(host_);
        const net::Response& answer = *result.response;
        const std::string content_type = answer.content_type();
        if (answer.status == 200) {
            // A PDF content type alone is not enough: an error page sent as
            // application/pdf would be filed as the invoice and the document lost.
            const bool typed_pdf = net::contains_ignoring_case(content_type, "pdf") &&
                                   net::has_pdf_header_near_start(answer.body);
            // Final either way: when the link's own PDF is refused, no page or JSON is looked for,
            // and rejected_ supplies the reason.
            if (typed_pdf || net::is_pdf_body(answer.body)) return save(answer.body, "το ίδιο το link");
            const bool html = net::contains_ignoring_case(content_type, "html");
            if (!html) {
                // Tried for every content type but HTML, so JSON sent as plain text is found as
                // well.
                if (const auto inner = pdf_from_json(answer.body);
                    inner && save(*inner, "PDF μέσα σε JSON")) {
                    line("γνήσιο PDF μέσα σε απάντηση JSON (base64).", LineKind::ok);
                    return true;
                }
            } else {
                // Returns directly, so the "did not return a PDF" warning below is not logged for
                // a viewer page.
                return viewer_page(net::body_text(answer));
            }
        }
        log(LineKind::warn, "    Link for mark " + mark_ + " did not return a PDF (status " +
                                std::to_string(answer.status) + ", content-type " + content_type +
                                "). URL: " + net::safe_url(link_) + " Skipped.");
        // A PDF inside JSON that was refused also ends up here as not_pdf; outcome() turns that
        // into not_client.
        return answer.status == 200 ? fail(SaveFailure::not_pdf) : fail(SaveFailure::status, answer.status);
    }

    // Turns a viewer page into a PDF: first by a direct download, when a provider rule finds an
    // address in the page, otherwise by rendering.
    bool viewer_page(const std::string& page) {
        struct Rule {
            std::optional<std::string> address;
            const char* label;
        };
        for (const Rule& rule :
             {Rule{entersoft_pdf_url(link_, page, settings_), "entersoft DownloadPDFFile"},
              Rule{pegasus_pdf_url(link_, page, settings_), "pegasus invoice_print_pdf"}}) {
            // Both addresses are worked out before the loop starts; a rule whose host or marker
            // did not match has none.
            if (!rule.address) continue;
            // The provider's own download button; when it fails the page is rendered
            // instead, so its errors neither charge the breaker nor end the attempt.
            const net::FetchResult result = session_.plain_get(*rule.address);
            if (result.ok() && result.response->status == 200 && net::is_pdf_body(result.response->body) &&
                save(result.response->body, rule.label)) {
                line(std::string("direct PDF via ") + rule.label + " endpoint.", LineKind::ok);
                return true;
            }
            // Only the first rule with an address is tried. After a failed or refused download the
            // code moves on to rendering.
            break;
        }
        std::string render_address = link_;
        // The print page replaces the link only as the address to render; target, MARK and ΑΦΜ
        // stay the same.
        if (const auto print = eskap_print_url(link_, page, settings_)) {
            render_address = *print;
            line("rendering eskap print page (clean A4, no viewer buttons).");
        }
        log("    Link for mark " + mark_ + " is an HTML viewer page - rendering to PDF headlessly...");
        // The renderer is given the target, MARK and ΑΦΜ and produces the file itself, so save()
        // is not involved. If it fails after a refused download, the outcome is still not_client.
        return render_(render_address, target_, mark_, afm_) || fail(SaveFailure::render);
    }

    // Members are initialised in this order, not in that of the constructor's list: credentials_
    // reads link_ and settings_, and host_ reads link_, so both must stay below them.
    net::FetchSession& session_;
    const net::HostSettings& settings_;
    const std::string link_;
    const std::string mark_;
    const std::string afm_;
    const std::filesystem::path target_;
    const net::Credentials credentials_;
    // The link's host, under which answers and connection failures are reported, whichever address
    // was requested.
    const std::string host_;
    // A reference, not a copy: the caller's renderer must live until outcome() returns.
    const PageRenderer& render_;
    SaveFailure failure_ = SaveFailure::none;
    long status_ = 0;
    bool rejected_ = false;  // a PDF was refused by the content check
};

}  // namespace

SaveOutcome save_pdf_outcome(net::FetchSession& session, const std::string& link, const std::string& mark,
                             const std::filesystem::path& month_folder, const net::Credentials& credentials,
                             const std::string& afm, const PageRenderer& render) {
    // The attempt is a temporary that lasts until outcome() has returned, so its references to the
    // arguments stay valid.
    return Attempt(session, link, mark, month_folder, credentials, afm, render).outcome();
}

SaveOutcome save_pdf_outcome(net::FetchSession& session, const std::string& link, const std::string& mark,
                             const std::filesystem::path& month_folder, const net::Credentials& credentials,
                             const std::string& afm) {
    // Built at the first call and kept for the life of the process, so the reference held by each
    // Attempt cannot dangle.
    static const PageRenderer process_renderer = [](std::string_view url, const std::filesystem::path& target,
                                                    std::string_view m, std::string_view a) {
        return render::render_page_to_pdf(url, target, m, a);
    };
    // The seventh argument selects the overload above, so this does not call itself.
    return save_pdf_outcome(session, link, mark, month_folder, credentials, afm, process_renderer);
}

bool save_pdf_from_url(net::FetchSession& session, const std::string& link, const std::string& mark,
                       const std::filesystem::path& month_folder, const net::Credentials& credentials,
                       const std::string& afm, const PageRenderer& render) {
    // For callers that need only yes or no; the failure reason and status are dropped.
    return save_pdf_outcome(session, link, mark, month_folder, credentials, afm, render).saved;
}

bool save_pdf_from_url(net::FetchSession& session, const std::string& link, const std::string& mark,
                       const std::filesystem::path& month_folder, const net::Credentials& credentials,
                       const std::string& afm) {
    return save_pdf_outcome(session, link, mark, month_folder, credentials, afm).saved;
}

}  // namespace kivotos::pdf

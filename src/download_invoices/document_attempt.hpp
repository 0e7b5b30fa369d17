#pragma once
// One document's attempt, the step that the daily sync, the pending retry and the
// period download share: its line, its month folder, its PDF (save_pdf_outcome), then
// for a provider's download link its structured e-invoice (filed as <MARK>.xml, and made
// into the PDF when every PDF attempt failed); then what the caller keeps of it, the
// counts, the progress event and the checkpoint, as the caller's policy says.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "einvoice/structured_document.hpp"
#include "net/guarded_fetch.hpp"
#include "office/state_store.hpp"
#include "office/xml_pending.hpp"
#include "pdf/save_pdf.hpp"
#include "pdf/structured_fetch.hpp"

namespace kivotos::download {

// Whose documents are attempted, and with what.
struct FilingClient {
    std::string name;              // the client's name: its folder's and its events'
    std::filesystem::path base;    // the client base folder
    net::Credentials credentials;  // for links on the tax authority's own hosts
    std::string afm;               // what the PDF's content must name (or the MARK)
    bool structured = true;        // the structured e-invoice too (--no-structured: not)
};

struct DocumentToFile {
    std::string mark;
    std::string link;            // cleaned; empty: nothing is asked (a pending entry without link)
    std::string issue_date;      // shown in its line
    std::string folder_date;     // whose month folder it goes to
    bool download_link = false;  // a provider's download link: it answers the structured forms
};

// What the structured step of one attempt gave.
struct StructuredOutcome {
    bool asked = false;  // its forms were asked for (a download link, the step on, the host admitted)
    pdf::StructuredEnd end = pdf::StructuredEnd::none;
    std::string_view form;                       // the accepted form
    std::optional<einvoice::Document> document;  // accepted and filed as <MARK>.xml
    bool pdf_made = false;                       // the PDF was made from it
};

struct DocumentOutcome {
    bool asked = false;            // false: no link, nothing was fetched
    bool folder_unusable = false;  // its month folder could not be made or written
    pdf::SaveOutcome pdf;          // the provider's PDF
    StructuredOutcome structured;
    bool saved() const { return pdf.saved || structured.pdf_made; }
};

// The pending entry of a document whose PDF was not filed: its link, date and cause,
// and whether the link answers the structured forms.
office::PendingEntry pending_entry_of(const DocumentToFile& doc, const DocumentOutcome& outcome);

// Keeps `<name>::xml_pending` in step with an attempt whose structured forms were asked
// for: a filed PDF whose structured form is for later gets its entry, any other end
// drops it (a PDF still to have is retried whole from its pending entry).
void keep_structured(office::XmlPendingMap& later, const DocumentToFile& doc, const DocumentOutcome& outcome);

// Where the progress event comes and what its counts are.
enum class ProgressAt {
    after_attempt,         // the daily sync and the retry: after each attempt, this one counted
    before_each_document,  // the period: before each document, skipped ones too, its counts before it
};
enum class ProgressFailed {
    failed_attempts,  // the daily sync and the period
    kept_pending,     // the retry: every entry kept pending so far, deferred ones included
};
enum class CheckpointAt {
    attempts,   // the daily sync: after every CHECKPOINT_EVERY attempts
    positions,  // the retry and the period: after an attempt at a position that is a multiple of it
};
enum class UnusableFolder {
    stops_client,  // the daily sync and the retry: the client's warning, the document failed, the
                   // caller stops the client there
    ends_run,      // the period: thrown on, the run ends
};

struct AttemptPolicy {
    std::string_view line_indent;  // before "({position}/{total}) MARK {mark} ({date})..."
    ProgressAt progress = ProgressAt::after_attempt;
    ProgressFailed progress_failed = ProgressFailed::failed_attempts;
    CheckpointAt checkpoint_at = CheckpointAt::attempts;
    UnusableFolder unusable_folder = UnusableFolder::stops_client;
    bool say_saved = false;  // the retry's line for each PDF it saved
    // What the caller keeps of each attempt (its pending entry, its report status), before
    // the event and the checkpoint.
    std::function<void(const DocumentToFile&, const DocumentOutcome&)> keep;
    // Writes what the caller keeps so far; empty: no checkpoint.
    std::function<void()> checkpoint;
};

class DocumentAttempts {
public:
    DocumentAttempts(net::FetchSession& session, FilingClient client, std::size_t total,
                     AttemptPolicy policy);

    // Before the document at `position` (from 1) is handled, attempted or not: the
    // progress event of ProgressAt::before_each_document.
    void before(std::size_t position, const std::string& mark);
    // The document at `position` (from 1) of `total`: its line, its month folder (made
    // with any missing parents), its PDF; then the caller's keep, the counts, the event
    // and the checkpoint. An unusable folder is the policy's.
    DocumentOutcome attempt(std::size_t position, const DocumentToFile& doc);
    // An entry kept pending without an attempt (deferred by the cut-off date).
    void kept_without_attempt() { ++deferred_; }

    int attempted() const { return attempted_; }
    int saved() const { return saved_; }
    int failed() const { return failed_; }  // asked (or stopped at the folder) and not saved
    int kept() const { return failed_ + not_asked_ + deferred_; }

private:
    void progress(std::size_t position, const std::string& mark) const;
    void structured_step(const DocumentToFile& doc, const std::filesystem::path& folder,
                         DocumentOutcome& outcome);

    net::FetchSession& session_;
    FilingClient client_;
    std::size_t total_;
    AttemptPolicy policy_;
    int attempted_ = 0;
    int saved_ = 0;
    int failed_ = 0;
    int not_asked_ = 0;
    int deferred_ = 0;
};

// Logs, as the client's warning, that a folder of the client cannot be made or written
// (a file in its place, a read-only share, a full disk): the client stops there, and
// only that client.
void log_unusable_folder(const std::string& client_name, const std::filesystem::filesystem_error& error);

}  // namespace kivotos::download

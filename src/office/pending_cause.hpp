#pragma once
// Why a pending entry is pending: the short cause of its last failure, kept in the entry
// (`cause`) and shown to the accountant in the pending tab and the pending workbooks,
// so that a dead link and a PDF that names another client no longer look the same.
#include <string>
#include <string_view>

namespace kivotos::office {

inline constexpr std::string_view PENDING_CAUSE_NO_ANSWER = "no_answer";    // the link did not answer
inline constexpr std::string_view PENDING_CAUSE_STATUS = "status_";         // + the status it answered with
inline constexpr std::string_view PENDING_CAUSE_NOT_PDF = "not_pdf";        // it answered, but with no PDF
inline constexpr std::string_view PENDING_CAUSE_NOT_CLIENT = "not_client";  // the PDF names another client
inline constexpr std::string_view PENDING_CAUSE_RENDER = "render";      // a viewer page that was not printed
inline constexpr std::string_view PENDING_CAUSE_DEFERRED = "deferred";  // held back by the cut-off date
inline constexpr std::string_view PENDING_CAUSE_GIVEN_UP =
    "given_up";                                                       // the provider was given up for the run
inline constexpr std::string_view PENDING_CAUSE_NO_LINK = "no_link";  // nothing to fetch it from

// "status_404" for an answer with that status.
std::string pending_cause_status(long status);

// The cause in the accountant's words ("το link απάντησε 404"); "—" when it is not known
// (entries written before causes were kept).
std::string pending_cause_text(std::string_view cause);

}  // namespace kivotos::office

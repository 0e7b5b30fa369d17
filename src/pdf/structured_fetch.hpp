#pragma once
// A document's structured e-invoice (UBL 2.1 / EN 16931, or myDATA's detailed form) from
// its provider's download link, checked before it is filed beside the PDF as <MARK>.xml.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "einvoice/structured_document.hpp"
#include "net/guarded_fetch.hpp"

namespace kivotos::pdf {

// An invoice is kilobytes; a body past this is not one.
inline constexpr std::size_t STRUCTURED_MAX_BYTES = 16u * 1024u * 1024u;

enum class StructuredEnd {
    accepted,  // a form passed the check: `bytes` and `document` hold it
    none,      // final: the provider offers no form that is this document (not offered,
               // refused by the check, too large); asking again gives the same
    retry,     // for later: no answer, a server error, the host given up for the run
};

struct StructuredFetch {
    StructuredEnd end = StructuredEnd::none;
    std::string_view form;  // the accepted form ("EN16931" or "myDATA")
    std::string bytes;
    std::optional<einvoice::Document> document;
};

// GETs the link's structured forms in turn (structured_document_urls: EN16931 first),
// each through the same guarded fetch as the PDF (the client's credentials only to the
// tax authority's hosts, the breaker told of every answer and failure to connect, a
// body cap of STRUCTURED_MAX_BYTES), and checks each answer with
// check_structured_document; the first accepted ends it. A request error ends it as it
// ends a PDF attempt. Each refusal and the end are logged. The caller has admitted and
// paced the link's host for the document: nothing here waits, and a host tripped by the
// breaker is not asked at all.
StructuredFetch fetch_structured_document(net::FetchSession& session, const std::string& link,
                                          const std::string& mark, const net::Credentials& credentials,
                                          const std::string& afm);

// Files the bytes as <MARK>.xml in `month_folder` (safe_xml_file_name) in one atomic
// step through the work file "<MARK>.xml.part" and says so (`form`: the form filed);
// the path written. Throws std::filesystem::filesystem_error when it cannot be written,
// as a PDF's save does.
std::filesystem::path file_structured_document(std::string_view bytes,
                                               const std::filesystem::path& month_folder,
                                               const std::string& mark, std::string_view form);

// A later try for a document whose PDF is filed and whose structured form was not had:
// host admission and pacing, as for the document itself, then the fetch and, when
// accepted, the filing (the fetch's `bytes` are then moved out). A refused host is
// `retry`.
StructuredFetch retry_structured_document(net::FetchSession& session, const std::string& link,
                                          const std::string& mark, const std::filesystem::path& month_folder,
                                          const net::Credentials& credentials, const std::string& afm);

}  // namespace kivotos::pdf

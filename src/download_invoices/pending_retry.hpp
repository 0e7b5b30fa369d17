#pragma once
// Retrying a client's pending entries: the documents whose PDF could not be had, or
// that the cut-off date held back.
#include <filesystem>
#include <set>
#include <string>

#include "download_invoices/client_outcome.hpp"
#include "net/guarded_fetch.hpp"
#include "office/registry.hpp"
#include "office/state_store.hpp"

namespace kivotos::download {

// Retries the client's pending entries (all of them, or only `selection` when it is
// not empty) and updates the pending map in the state, each entry kept with the cause
// of its last failure. Before them, unless `structured` is off or a selection is given
// (it names pending PDFs), the structured forms still to fetch for filed PDFs
// (`<name>::xml_pending`); their counts are not the outcome's, which are the PDFs'.
RetryOutcome retry_pending(net::FetchSession& session, const std::filesystem::path& app_dir,
                           const office::ClientRecord& client, office::State& state,
                           const std::string& until_date, const std::set<std::string>& selection = {},
                           bool structured = true);

// The structured forms of the client's documents whose PDF is filed, left for later
// (`<name>::xml_pending`), asked for again: each host admitted and paced once per
// document, as for a PDF. An entry whose <MARK>.xml is there goes without a request; a
// final refusal goes with its line; what is for later again stays. No event: they are
// no pending documents.
void retry_structured_forms(net::FetchSession& session, const std::filesystem::path& app_dir,
                            const office::ClientRecord& client, office::State& state);

}  // namespace kivotos::download

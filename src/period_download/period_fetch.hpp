#pragma once
// One month chunk of a period run: page through myDATA for the chunk's dates, record
// the documents in the client's index, then download their PDFs, write the report, or
// stop there, depending on the mode.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "download_invoices/listing.hpp"
#include "net/guarded_fetch.hpp"
#include "office/registry.hpp"
#include "period_download/dates.hpp"
#include "period_download/period_options.hpp"
#include "period_download/report_writer.hpp"

namespace kivotos::period {

inline constexpr std::chrono::milliseconds PAGE_PAUSE{3000};
// A month's pages at the most: far more than any month holds, so that an answer that
// never ends its list cannot hold the run.
inline constexpr int PERIOD_MAX_PAGES = 1000;
inline constexpr std::string_view PERIOD_PENDING_STATUS = "απέτυχε το κατέβασμα";

// What every chunk of a run shares. The state store and the run lock live in
// `app_dir`, never in the output base.
struct PeriodContext {
    net::FetchSession& session;
    std::filesystem::path app_dir;
    std::string base_url;                                  // myDATA production base address (ends in /myDATA)
    std::function<void(std::chrono::milliseconds)> sleep;  // empty: std::this_thread::sleep_for
    std::chrono::milliseconds page_pause = PAGE_PAUSE;
    int max_pages = PERIOD_MAX_PAGES;
    // Whether the run has asked myDATA for a page yet: the pause comes before every page
    // but the run's first, also before the first page of the next month.
    bool paged = false;
    bool structured = true;  // the structured e-invoice beside each PDF (--no-structured: not)
};

// Runs one chunk. `client` carries the plain subscription key. An unexpected error
// (a PDF or report that cannot be written) is thrown after the browser was closed and
// the run lock released.
void fetch_period(PeriodContext& ctx, const office::ClientRecord& client, Date start, Date end,
                  const std::filesystem::path& output_base, bool skip_existing, Mode mode);

// "Σύνολα περιόδου: Καθαρή αξία {net} € | ΦΠΑ {vat} € | Συνολική αξία {gross} €".
std::string totals_line(const std::vector<ReportRow>& rows);
void log_totals(const std::vector<ReportRow>& rows);

// Pages through myDATA for the chunk. Nothing when a page ended on an error, or the
// month has more than PERIOD_MAX_PAGES pages (logged): the documents of earlier pages
// are dropped with it.
std::optional<download::Listing> fetch_chunk_documents(PeriodContext& ctx, const office::ClientRecord& client,
                                                       Date start, Date end);

}  // namespace kivotos::period

#pragma once
// A chunk in download mode: the run lock, the PDFs, the failures, the report and the
// summary.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "mydata/page_parser.hpp"
#include "period_download/period_fetch.hpp"

namespace kivotos::period {

// What the download mode needs besides the context.
struct DownloadChunk {
    const office::ClientRecord& client;
    std::string name;
    Date start;
    Date end;
    std::filesystem::path output_base;
    std::filesystem::path client_folder;
    bool skip_existing = false;
    const std::vector<mydata::ParsedDoc>& docs;
    const std::set<std::string>& existing;
};

// Steps 8 to 16 of a chunk in download mode: lock, PDFs, failures, report, summary.
void download_chunk(PeriodContext& ctx, const DownloadChunk& chunk);

}  // namespace kivotos::period

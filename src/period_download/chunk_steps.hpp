#pragma once
// The steps of one chunk, shared by fetch_period and its download mode.
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "mydata/mydata_client.hpp"
#include "period_download/period_fetch.hpp"

namespace kivotos::period {

// Every document of the chunk, with the pages that own their elements.
struct ChunkDocuments {
    std::vector<mydata::ParsedPage> pages;
    std::vector<mydata::ParsedDoc> docs;
};

// Pages through myDATA for the chunk. Nothing when a page ended on an error (logged):
// the documents of earlier pages are dropped with it.
std::optional<ChunkDocuments> fetch_chunk_documents(PeriodContext& ctx, const office::ClientRecord& client,
                                                    Date start, Date end);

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

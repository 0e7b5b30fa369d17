#pragma once
// Documents of a chunk whose PDF could not be had: written to the client's pending
// map during the chunk (so a kill loses little), listed per month in pending
// workbooks, and recorded centrally at the chunk's end.
#include <filesystem>
#include <string>
#include <vector>

#include "office/registry.hpp"
#include "period_download/report_writer.hpp"

namespace kivotos::period {

struct Failure {
    std::string mark;
    std::string url;
    std::string date;         // issue date, empty when the document has none
    std::string cause = {};   // the pending entry's cause (pending_cause.hpp)
    bool structured = false;  // its link also answers the structured forms
};

// Adds to `<name>::pending` of app_dir's state.json every failure whose MARK is not
// there yet, reading the file afresh. A read or write error is a warning.
void flush_failures(const std::filesystem::path& app_dir, const std::string& client_name,
                    const std::vector<Failure>& failures);

// One ΕΚΚΡΕΜΗ_ΠΑΡΑΣΤΑΤΙΚΑ.xlsx per month of the failures, in the client folder under
// `output_base`. A workbook that could not be written is said (a line and the
// workbook_failed event); false when any month is left without an up-to-date one.
bool write_chunk_pending_workbooks(const std::filesystem::path& output_base, const std::string& client_name,
                                   const std::vector<Failure>& failures);

// The end-of-chunk step: failures into the pending map, the state saved, every pending
// workbook of the client rewritten (client folders based on `base_dir` unless the
// record names its own output folder). Any failure is one log line.
// Documents of the chunk whose PDF is filed and whose structured form is for later: into
// `<name>::xml_pending` of app_dir's state.json, read afresh, for the next run's pending
// retry. A read or write error is a warning.
void record_structured_later(const std::filesystem::path& app_dir, const std::string& client_name,
                             const std::vector<Failure>& later);

void record_failures_centrally(const std::filesystem::path& app_dir, const std::filesystem::path& base_dir,
                               const office::ClientRecord& client, const std::vector<Failure>& failures);

}  // namespace kivotos::period

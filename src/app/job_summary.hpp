#pragma once
// What went wrong in a job that ended with status 0, gathered from its events, for the
// status line and the end of the message pane: «Ολοκληρώθηκε.» only when nothing did.
//
// Each kind of problem is one small piece: a member that the events feed (note_event)
// and one part of problems() that words it, as the workbooks that could not be written
// (workbook_failed) are. A new kind is added the same way.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "office/last_run.hpp"

namespace kivotos::app {

class JobSummary {
public:
    // Every progress event of the job, in order (events it does not know are ignored).
    void note_event(const nlohmann::json& event);

    // The parts of the summary, each a short phrase; empty when the job went well.
    std::vector<std::string> problems() const;

    // The status line's text for a job that ended with status 0: `done` («Ολοκληρώθηκε.»
    // or the period's own) when there is no problem, else the same words "με προβλήματα"
    // and the problems, with the pending entries the job left.
    std::string text(const std::string& done = "Ολοκληρώθηκε.") const;
    bool ok() const { return problems().empty(); }

private:
    struct NotRead {
        std::string client;
        std::string reason;
    };
    std::vector<NotRead> not_read_;    // clients myDATA was not read for, or whose folder failed
    std::set<std::string> more_;       // clients with documents left for the next run
    long failed_pdfs_ = 0;             // attempts of this job that failed (they are pending now)
    long pending_now_ = 0;             // pending entries of the clients the job handled
    std::set<std::string> unwritten_;  // workbooks that could not be written, by their file
};

}  // namespace kivotos::app

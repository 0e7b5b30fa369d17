#include "app/job_summary.hpp"

#include "common/strings.hpp"
#include "common/worker_events.hpp"
#include "platform/platform.hpp"

namespace kivotos::app {
namespace {

// A status line names a few clients; the message pane above it has every line.
constexpr std::size_t NAMED_AT_MOST = 3;

template <typename Item, typename Name>
std::string named(const std::vector<Item>& items, Name name_of) {
    std::vector<std::string> parts;
    for (std::size_t i = 0; i < items.size() && i < NAMED_AT_MOST; ++i) parts.push_back(name_of(items[i]));
    std::string text = join(parts, ", ");
    if (items.size() > NAMED_AT_MOST)
        text += " και " + std::to_string(items.size() - NAMED_AT_MOST) + " ακόμη";
    return text;
}

// "2026-11/ΕΚΚΡΕΜΗ_ΠΑΡΑΣΤΑΤΙΚΑ.xlsx": enough of a workbook's path to tell which it is.
std::string folder_and_name(const std::string& file) {
    const auto path = platform::to_path(file);
    return platform::from_path(path.parent_path().filename() / path.filename());
}

}  // namespace

void JobSummary::note_event(const nlohmann::json& event) {
    if (!event.is_object()) return;
    const std::string name = event::name_of(event);
    const std::string client = event::text_field(event, event::CLIENT);
    if (name == event::CLIENT_RESULT) {
        const auto record = office::last_run_from_json(event);
        if (!record) return;
        if (record->result != office::ClientResult::read)
            not_read_.push_back({client, office::not_read_reason(*record)});
        if (record->more_pages) more_.insert(client);
        failed_pdfs_ += record->failed;
        pending_now_ += record->pending;
    } else if (name == event::MORE_PAGES) {
        more_.insert(client);
    } else if (name == event::CLIENT_DONE && event::text_field(event, event::KIND) == event::KIND_PERIOD) {
        // A period job has no client_result: its months' failures are counted here.
        failed_pdfs_ += event::number_field(event, event::FAILED);
    } else if (name == event::WORKBOOK_FAILED) {
        // By file: the period worker may try a month's pending workbook twice.
        if (const std::string file = event::text_field(event, event::FILE); !file.empty())
            unwritten_.insert(file);
    }
}

std::vector<std::string> JobSummary::problems() const {
    std::vector<std::string> parts;
    if (!not_read_.empty())
        parts.push_back(std::to_string(not_read_.size()) +
                        (not_read_.size() == 1 ? " πελάτης δεν διαβάστηκε (" : " πελάτες δεν διαβάστηκαν (") +
                        named(not_read_, [](const NotRead& n) { return "«" + n.client + "»: " + n.reason; }) +
                        ")");
    if (!more_.empty())
        parts.push_back("μένουν κι άλλα παραστατικά σε " +
                        named(std::vector<std::string>(more_.begin(), more_.end()),
                              [](const std::string& c) { return "«" + c + "»"; }));
    if (failed_pdfs_ > 0)
        parts.push_back(std::to_string(failed_pdfs_) +
                        (failed_pdfs_ == 1 ? " PDF δεν κατέβηκε" : " PDF δεν κατέβηκαν"));
    if (!unwritten_.empty())
        parts.push_back(
            std::to_string(unwritten_.size()) +
            (unwritten_.size() == 1 ? " αρχείο Excel δεν γράφτηκε (" : " αρχεία Excel δεν γράφτηκαν (") +
            named(std::vector<std::string>(unwritten_.begin(), unwritten_.end()), folder_and_name) + ")");
    return parts;
}

std::string JobSummary::text(const std::string& done) const {
    std::vector<std::string> parts = problems();
    if (parts.empty()) return done;
    if (pending_now_ > 0) parts.push_back(std::to_string(pending_now_) + " εκκρεμή");
    std::string lead = done;
    if (!lead.empty() && lead.back() == '.') lead.pop_back();
    return lead + " με προβλήματα: " + join(parts, " · ") + ".";
}

}  // namespace kivotos::app

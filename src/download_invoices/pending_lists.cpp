#include <algorithm>
#include <map>
#include <system_error>

#include "common/file_names.hpp"
#include "common/output.hpp"
#include "common/step_times.hpp"
#include "download_invoices/client_sync.hpp"
#include "download_invoices/pending_lists.hpp"
#include "mydata/document_link.hpp"
#include "office/month_folders.hpp"
#include "office/pending_cause.hpp"
#include "platform/platform.hpp"

namespace kivotos::download {

namespace fs = std::filesystem;

std::string_view pending_status(std::string_view date, std::string_view until_date) {
    if (!until_date.empty() && !date.empty() && date > until_date) return STATUS_WAITING;
    return STATUS_FAILED;
}

namespace {

// Deletes the lists of months that have nothing left to list, every text list, and the
// work file a killed write may have left beside a workbook.
void delete_stale_lists(const fs::path& client_dir,
                        const std::map<std::string, std::vector<PendingRow>>& months) {
    const fs::path xlsx = platform::to_path(PENDING_LIST_FILENAME);
    const fs::path txt = platform::to_path(PENDING_LIST_FILENAME_OLD);
    fs::path work = xlsx;
    work += ".tmp";
    std::error_code ec;
    for (fs::directory_iterator sub(client_dir, ec), end; !ec && sub != end; sub.increment(ec)) {
        std::error_code ec2;
        if (!sub->is_directory(ec2)) continue;
        const bool listed_month = months.count(platform::from_path(sub->path().filename())) != 0;
        if (!listed_month) fs::remove(sub->path() / xlsx, ec2);
        fs::remove(sub->path() / txt, ec2);
        fs::remove(sub->path() / work, ec2);
    }
}

std::string joined(const std::vector<std::string>& months) {
    std::string text;
    for (const auto& m : months) text += (text.empty() ? "" : ", ") + m;
    return text;
}

// The closing line when some month folders lack an up-to-date workbook: what each
// really holds.
std::string where_pending_are_listed(int listed, const std::map<std::string, std::vector<PendingRow>>& months,
                                     const std::vector<std::string>& text_lists,
                                     const std::vector<std::string>& unlisted) {
    std::vector<std::string> written;
    for (const auto& [month, rows] : months)
        if (std::find(text_lists.begin(), text_lists.end(), month) == text_lists.end() &&
            std::find(unlisted.begin(), unlisted.end(), month) == unlisted.end())
            written.push_back(month);
    std::string text = std::to_string(listed) + " παραστατικό(ά) με link δεν έχουν κατέβει ακόμη:";
    std::string sep = " ";
    if (!written.empty()) {
        text += sep + std::string(PENDING_LIST_FILENAME) + " σε " + joined(written);
        sep = "· ";
    }
    if (!text_lists.empty()) {
        text += sep + std::string(PENDING_LIST_FILENAME_OLD) + " σε " + joined(text_lists);
        sep = "· ";
    }
    if (!unlisted.empty()) text += sep + "χωρίς ενημερωμένη λίστα (δες πιο πάνω): " + joined(unlisted);
    return text + ". Όλα φαίνονται στην καρτέλα «Εκκρεμή».";
}

}  // namespace

void write_pending_lists(const fs::path& app_dir, const office::ClientRecord& client,
                         const office::State& state, const std::string& until_date,
                         const WorkbookWriter& writer) {
    const StepTimer timed(TimedStep::pending_lists);
    const std::string name = client_name(client);
    const fs::path base = client_base_dir(client, app_dir);
    const fs::path client_dir = office::client_dir_of(base, name);
    const std::set<std::string> existing = office::existing_marks(base, name);

    std::map<std::string, std::vector<PendingRow>> months;  // month folder name -> rows
    int listed = 0;
    for (const auto& item : office::read_pending(state, name)) {
        if (office::mark_saved(existing, item.mark)) continue;
        std::string link = mydata::clean_pdf_url(item.entry.url);
        if (link.empty()) continue;
        months[safe_month_folder_name(office::month_of(item.entry.date))].push_back(
            PendingRow{item.mark, item.entry.date, std::move(link),
                       std::string(pending_status(item.entry.date, until_date)),
                       office::pending_cause_text(item.entry.cause)});
        ++listed;
    }

    std::error_code ec;
    if (fs::is_directory(client_dir, ec)) delete_stale_lists(client_dir, months);

    // Months whose folder holds no up-to-date workbook: the text list instead, or nothing.
    std::vector<std::string> text_lists, unlisted;
    for (auto& [month, rows] : months) {
        const fs::path folder = client_dir / platform::to_path(month);
        const fs::path path = folder / platform::to_path(PENDING_LIST_FILENAME);
        sort_pending_rows(rows);
        fs::create_directories(folder, ec);
        WorkbookSave saved = writer ? writer(path, rows) : write_pending_workbook(path, rows);
        if (saved.ok()) continue;
        if (saved.no_writer) {
            const fs::path txt = folder / platform::to_path(PENDING_LIST_FILENAME_OLD);
            const auto text_list = write_pending_text_list(txt, rows);
            std::string line =
                "    Προειδοποίηση: δεν γράφτηκε το " + platform::from_path(path) + " (" + saved.cause + ")";
            if (text_list) {
                log(LineKind::warn, line + " — η λίστα γράφτηκε στο " + platform::from_path(txt) + ".");
                text_lists.push_back(month);
            } else {
                log(LineKind::err,
                    line + ", ούτε το " + platform::from_path(txt) + " (" + text_list.error() + ").");
                unlisted.push_back(month);
            }
        } else {
            log(LineKind::warn, saved.held ? "    Could not update " + platform::from_path(path) +
                                                 " - file is open in Excel. Skipped."
                                           : "    " + workbook_warning(path, saved));
            unlisted.push_back(month);
        }
        emit_workbook_failed(name, path, saved);
    }

    if (listed == 0) return;
    if (text_lists.empty() && unlisted.empty()) {
        log("[" + name + "] " + std::to_string(listed) +
            " invoice(s) with a link are still not downloaded - see " + std::string(PENDING_LIST_FILENAME) +
            " inside each month folder.");
        return;
    }
    log("[" + name + "] " + where_pending_are_listed(listed, months, text_lists, unlisted));
}

}  // namespace kivotos::download

#include "office/month_folders.hpp"

#include <system_error>

#include "common/dates.hpp"
#include "common/file_names.hpp"
#include "common/step_times.hpp"
#include "office/registry.hpp"
#include "platform/platform.hpp"

namespace kivotos::office {

namespace fs = std::filesystem;

namespace {

// The extension is compared as the file system compares names: "X.PDF" is the saved
// document X where that file could not sit beside "X.pdf" (Windows), and is not one
// where it could (Linux).
bool has_pdf_extension(const fs::path& p) {
    const std::string name = platform::from_path(p.filename());
    return name.size() > 4 && platform::name_has_suffix(name, ".pdf");
}

}  // namespace

std::set<std::string> existing_marks(const fs::path& base_dir, const std::string& client_name) {
    const StepTimer timed(TimedStep::saved_marks);
    std::set<std::string> marks;
    std::error_code ec;
    fs::path client = client_dir_of(base_dir, client_name);
    for (fs::directory_iterator sub(client, ec), end; !ec && sub != end; sub.increment(ec)) {
        std::error_code ec2;
        if (!sub->is_directory(ec2)) continue;
        for (fs::directory_iterator f(sub->path(), ec2); !ec2 && f != end; f.increment(ec2)) {
            std::error_code ec3;
            if (f->is_regular_file(ec3) && has_pdf_extension(f->path()))
                marks.insert(platform::from_path(f->path().stem()));
        }
    }
    return marks;
}

bool mark_saved(const std::set<std::string>& existing, std::string_view mark) {
    if (existing.count(std::string(mark))) return true;
    // A MARK that a file name cannot hold is saved under its safe name.
    std::string safe = safe_pdf_file_name(mark);
    return existing.count(safe.substr(0, safe.size() - 4)) != 0;
}

std::string month_of(std::string_view date) {
    if (date.size() >= 7) return std::string(date.substr(0, 7));
    return format_iso_date(local_date()).substr(0, 7);
}

fs::path doc_folder_for(const fs::path& base_dir, const std::string& client_name, std::string_view date) {
    fs::path folder =
        client_dir_of(base_dir, client_name) / platform::to_path(safe_month_folder_name(month_of(date)));
    fs::create_directories(folder);
    return folder;
}

}  // namespace kivotos::office

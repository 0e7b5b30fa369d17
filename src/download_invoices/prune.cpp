#include <system_error>

#include "common/step_times.hpp"
#include "download_invoices/client_sync.hpp"
#include "download_invoices/prune.hpp"
#include "platform/platform.hpp"

namespace kivotos::download {

namespace fs = std::filesystem;

namespace {

// MONTH_DIR_RE: exactly four digits, a hyphen and two digits.
bool month_folder_name(const std::string& n) {
    if (n.size() != 7 || n[4] != '-') return false;
    for (int i : {0, 1, 2, 3, 5, 6})
        if (n[i] < '0' || n[i] > '9') return false;
    return true;
}

}  // namespace

int prune_empty_month_folders(const fs::path& base_dir, const std::string& client_name) {
    const StepTimer timed(TimedStep::prune);
    const fs::path client_dir = office::client_dir_of(base_dir, client_name);
    std::error_code ec;
    if (!fs::is_directory(client_dir, ec)) return 0;
    std::vector<fs::path> empty_months;
    for (fs::directory_iterator it(client_dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code ec2;
        if (it->is_symlink(ec2) || !it->is_directory(ec2)) continue;
        if (!month_folder_name(platform::from_path(it->path().filename()))) continue;
        if (fs::is_empty(it->path(), ec2) && !ec2) empty_months.push_back(it->path());
    }
    int removed = 0;
    for (const auto& p : empty_months) {
        std::error_code ec2;
        if (fs::remove(p, ec2) && !ec2) ++removed;
    }
    return removed;
}

}  // namespace kivotos::download

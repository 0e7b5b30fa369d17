#include "app/pdf_count.hpp"

#include <algorithm>
#include <ctime>

#include "common/dates.hpp"
#include "platform/platform.hpp"

namespace kivotos::app {
namespace fs = std::filesystem;

namespace {

// The PDFs directly in one sub-folder, with their times; false when it cannot be read.
bool list_pdfs(const fs::path& folder, FolderSeen& seen) {
    const auto files = platform::list_folder(folder, ".pdf");
    if (!files) return false;
    seen.times.reserve(files->size());
    for (const auto& file : *files) {
        if (!file.has_suffix || file.is_directory) continue;
        // A file whose time cannot be read still counts in the total.
        if (file.written)
            seen.times.push_back(*file.written);
        else
            ++seen.untimed;
    }
    std::sort(seen.times.begin(), seen.times.end());
    return true;
}

}  // namespace

CountTriple count_client_folder(const fs::path& client_dir, fs::file_time_type cutoff) {
    CountTriple triple;
    const auto top = platform::list_folder(client_dir, "");
    if (!top) return triple;
    for (const auto& sub : *top) {
        if (!sub.is_directory) continue;
        const auto files = platform::list_folder(client_dir / platform::to_path(sub.name), ".pdf");
        if (!files) continue;
        long in_folder = 0;
        for (const auto& file : *files) {
            if (!file.has_suffix || file.is_directory) continue;
            ++in_folder;
            if (file.written && *file.written >= cutoff) ++triple.today;
        }
        if (in_folder > 0) {
            triple.total += in_folder;
            triple.folders[sub.name] += in_folder;
        }
    }
    return triple;
}

fs::file_time_type local_midnight(std::chrono::system_clock::time_point now) {
    std::tm tm = local_tm(now);
    tm.tm_hour = 0;
    tm.tm_min = 0;
    tm.tm_sec = 0;
    tm.tm_isdst = -1;
    const auto midnight = std::chrono::system_clock::from_time_t(std::mktime(&tm));
    return fs::file_time_type::clock::from_sys(midnight);
}

ClientSeen recount_client_folder(const fs::path& client_dir, const ClientSeen& previous,
                                 fs::file_time_type now, CountWork* work) {
    ClientSeen seen;
    // The client folder itself is listed every time: it is one small listing, and a new
    // or renamed month folder shows only there.
    const auto top = platform::list_folder(client_dir, "");
    if (!top) return seen;
    for (const auto& sub : *top) {
        if (!sub.is_directory) continue;
        const fs::path folder = client_dir / platform::to_path(sub.name);
        // The time is read before the listing, so a change during the listing leaves a
        // newer time than the one recorded and the next count lists the folder again.
        const auto written = platform::folder_write_time(folder);
        if (written) {
            const auto before = previous.find(sub.name);
            if (before != previous.end() && before->second.settled && before->second.written == *written) {
                seen.emplace(sub.name, before->second);
                if (work) ++work->folders_reused;
                continue;
            }
        }
        FolderSeen fresh;
        if (!list_pdfs(folder, fresh)) continue;
        if (work) ++work->folders_listed;
        if (written) {
            fresh.written = *written;
            fresh.settled = now - *written >= SETTLE_MARGIN;  // a time ahead of ours never settles
        }
        seen.emplace(sub.name, std::move(fresh));
    }
    return seen;
}

CountTriple triple_of(const ClientSeen& seen, fs::file_time_type cutoff) {
    CountTriple triple;
    for (const auto& [name, folder] : seen) {
        const long pdfs = folder.pdfs();
        if (pdfs == 0) continue;
        triple.total += pdfs;
        triple.folders[name] = pdfs;
        triple.today += static_cast<long>(folder.times.end() -
                                          std::lower_bound(folder.times.begin(), folder.times.end(), cutoff));
    }
    return triple;
}

}  // namespace kivotos::app

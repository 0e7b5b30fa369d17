#pragma once
// Counting the PDFs of a client folder: the full count, and the recount that lists again
// only the month folders that changed since the last one. No Qt here.
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kivotos::app {

struct CountTriple {
    long total = 0;
    long today = 0;
    std::map<std::string, long> folders;  // sub-folder name -> PDF files in it
};

// Counts the PDF files exactly one folder level below `client_dir`; `today` counts
// those modified at or after `cutoff`. A missing folder gives the empty triple.
CountTriple count_client_folder(const std::filesystem::path& client_dir,
                                std::filesystem::file_time_type cutoff);

// Local midnight of the day of `now`, on the file clock.
std::filesystem::file_time_type local_midnight(std::chrono::system_clock::time_point now);

// A folder listed less than this long after its own write time is listed again at the
// next count even when that time has not moved: a change within the same tick of a
// coarse clock (2 s on FAT, 1 s on some shares) leaves the time as it was, a network
// client may answer from its cache of the folder for about 10 s, and a file server's
// clock may run a little behind ours. Costs one more listing of a folder that changed.
inline constexpr std::chrono::seconds SETTLE_MARGIN{60};

// What a count saw in one sub-folder of a client folder.
struct FolderSeen {
    std::filesystem::file_time_type written;             // the folder's time, read before listing it
    bool settled = false;                                // listed long enough after that time to trust
    std::vector<std::filesystem::file_time_type> times;  // its PDFs' times, ascending
    long untimed = 0;                                    // its PDFs whose time could not be read
    long pdfs() const { return static_cast<long>(times.size()) + untimed; }
};

// What a count saw in one client folder: its sub-folders by name.
using ClientSeen = std::map<std::string, FolderSeen>;

// How much a recount had to read.
struct CountWork {
    long folders_listed = 0;
    long folders_reused = 0;
};

// The same count as count_client_folder, but a sub-folder whose write time is still the
// one `previous` recorded, and was settled then, is taken from `previous` instead of
// being listed. `now` must not be later than the moment the count starts (the call's
// own start is right). Sub-folders whose time cannot be read are always listed.
ClientSeen recount_client_folder(const std::filesystem::path& client_dir, const ClientSeen& previous,
                                 std::filesystem::file_time_type now, CountWork* work = nullptr);

// The count triple of what a recount saw, with today's files those at or after `cutoff`:
// a new day needs no listing, only the times already known.
CountTriple triple_of(const ClientSeen& seen, std::filesystem::file_time_type cutoff);

}  // namespace kivotos::app

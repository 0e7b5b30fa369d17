// Folder listing on POSIX: readdir gives the entry types, and times are read relative
// to the open folder, so no full path is resolved again for each of many files.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/platform.hpp"

namespace kivotos::platform {
namespace {

std::filesystem::file_time_type file_time_of(const struct stat& st) {
    const auto since_epoch =
        std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
    return std::chrono::file_clock::from_sys(std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(since_epoch)));
}

bool ends_with(std::string_view name, std::string_view suffix) {
    return name.size() >= suffix.size() &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

bool name_has_suffix(std::string_view file_name, std::string_view suffix) {
    return ends_with(file_name, suffix);
}

std::optional<std::vector<FolderEntry>> list_folder(const std::filesystem::path& dir,
                                                    std::string_view suffix) {
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    DIR* listing = fdopendir(fd);
    if (!listing) {
        close(fd);
        return std::nullopt;
    }
    std::vector<FolderEntry> entries;
    while (const dirent* d = readdir(listing)) {
        const std::string_view name = d->d_name;
        if (name == "." || name == "..") continue;
        FolderEntry entry;
        entry.name = std::string(name);
        entry.has_suffix = !suffix.empty() && ends_with(name, suffix);
        // The type is known from the listing unless it is a link or the file system
        // does not say; only then, or for a time, is the entry looked up.
        const bool type_known = d->d_type != DT_UNKNOWN && d->d_type != DT_LNK;
        if (type_known) entry.is_directory = d->d_type == DT_DIR;
        if (!type_known || (entry.has_suffix && !entry.is_directory)) {
            struct stat st {};
            if (fstatat(fd, d->d_name, &st, 0) == 0) {
                entry.is_directory = S_ISDIR(st.st_mode);
                if (entry.has_suffix && !entry.is_directory) entry.written = file_time_of(st);
            }
        }
        entries.push_back(std::move(entry));
    }
    closedir(listing);  // closes fd too
    return entries;
}

std::optional<std::filesystem::file_time_type> folder_write_time(const std::filesystem::path& dir) {
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    return file_time_of(st);
}

}  // namespace kivotos::platform

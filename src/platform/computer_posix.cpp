// This computer's name and start, and whether a folder is on a network file system, on
// Linux.
#include <sys/vfs.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <string>

#include "platform/platform.hpp"

namespace kivotos::platform {
namespace {

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

}  // namespace

std::string computer_name() {
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

std::string boot_id() {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(in, id);
    return trimmed(id);
}

bool same_boot(std::string_view a, std::string_view b) {
    return !a.empty() && a == b;
}

std::optional<bool> on_network_file_system(const std::filesystem::path& dir) {
    struct statfs fs {};
    if (statfs(dir.c_str(), &fs) != 0) return std::nullopt;
    // The kernel's magic numbers of the file systems that reach another computer's files
    // (linux/magic.h, fs/smb/client): NFS, SMB (smbfs, CIFS, SMB2), 9P, AFS, Coda, NCP,
    // Ceph, and FUSE, which sshfs and the like use (a FUSE folder may be local: counted
    // as shared, which only makes a lock wait longer).
    switch (static_cast<unsigned long>(fs.f_type)) {
        case 0x6969UL:      // NFS
        case 0x517BUL:      // SMB
        case 0xFF534D42UL:  // CIFS
        case 0xFE534D42UL:  // SMB2
        case 0x01021997UL:  // 9P
        case 0x5346414FUL:  // AFS
        case 0x73757245UL:  // Coda
        case 0x564CUL:      // NCP
        case 0x00C36400UL:  // Ceph
        case 0x65735546UL:  // FUSE
            return true;
        default:
            return false;
    }
}

}  // namespace kivotos::platform

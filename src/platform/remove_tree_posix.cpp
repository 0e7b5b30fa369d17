// Removing a folder tree on POSIX: libstdc++'s remove_all works relative to the open
// folder there and reports an entry that vanished as an error, so it is used as it is.
#include "platform/platform.hpp"

namespace kivotos::platform {

bool remove_tree(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    return !ec;
}

}  // namespace kivotos::platform

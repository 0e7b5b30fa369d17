#include "common/error_text.hpp"

#include <filesystem>
#include <system_error>

#include "platform/platform.hpp"

namespace kivotos {

std::string exception_text(const std::exception& error) {
    if (const auto* fs_error = dynamic_cast<const std::filesystem::filesystem_error*>(&error)) {
        std::string paths = platform::from_path(fs_error->path1());
        if (!fs_error->path2().empty()) paths += " → " + platform::from_path(fs_error->path2());
        const std::string cause = platform::system_error_text(fs_error->code());
        return paths.empty() ? cause : paths + ": " + cause;
    }
    if (const auto* system_error = dynamic_cast<const std::system_error*>(&error))
        return platform::system_error_text(system_error->code());
    return error.what();
}

}  // namespace kivotos

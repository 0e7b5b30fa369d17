#include "platform/platform.hpp"

namespace kivotos::platform {

std::error_code rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code ec;
    std::filesystem::rename(from, to, ec);
    return ec;
}

bool held_by_another_program(const std::error_code&, const std::filesystem::path&) {
    return false;
}

}  // namespace kivotos::platform

#include "support/failing_read.hpp"

#include <system_error>

namespace kivotos::test {
namespace {

const std::filesystem::path TARGET = "/proc/self/mem";

}  // namespace

std::filesystem::path make_failing_read_file(const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    std::filesystem::create_symlink(TARGET, path);
    return path;
}

bool is_failing_read_file(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec)) &&
           std::filesystem::read_symlink(path, ec) == TARGET && !ec;
}

}  // namespace kivotos::test

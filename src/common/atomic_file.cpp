#include "common/atomic_file.hpp"

#include <system_error>

#include "platform/platform.hpp"

namespace kivotos {

std::filesystem::path atomic_temp_path(const std::filesystem::path& target) {
    std::filesystem::path tmp = target;
    tmp += ".tmp";
    return tmp;
}

namespace {

// Replacing in one step is what keeps readers (and a crash) from ever seeing half a
// file. The temporary file goes when it cannot be put in place.
std::error_code rename_over(const std::filesystem::path& temporary, const std::filesystem::path& target) {
    const std::error_code ec = platform::rename_replacing(temporary, target);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
    }
    return ec;
}

}  // namespace

Result<void> write_file_atomic(const std::filesystem::path& target, std::string_view content) {
    return write_file_atomic(target, content, atomic_temp_path(target));
}

Result<void> write_file_atomic(const std::filesystem::path& target, std::string_view content,
                               const std::filesystem::path& tmp) {
    const auto written = platform::write_file_synced(tmp, content, false);
    std::error_code ec;
    if (written.outcome != platform::WriteOutcome::written) {
        std::filesystem::remove(tmp, ec);
        return Result<void>::failure(
            written.error.empty() ? "cannot write " + platform::from_path(tmp) : written.error, written.code);
    }
    if (const auto failed = rename_over(tmp, target))
        return Result<void>::failure(platform::system_error_text(failed), failed);
    return {};
}

std::error_code try_replace_file(const std::filesystem::path& temporary,
                                 const std::filesystem::path& target) {
    if (auto ec = platform::sync_file_to_disk(temporary)) return ec;
    return platform::rename_replacing(temporary, target);
}

std::error_code replace_file(const std::filesystem::path& temporary, const std::filesystem::path& target) {
    const auto ec = try_replace_file(temporary, target);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
    }
    return ec;
}

Result<std::string> read_file(const std::filesystem::path& path) {
    auto read = platform::read_whole_file(path);
    if (!read.ok) return Result<std::string>::failure(std::move(read.error), read.code);
    return std::move(read.bytes);
}

}  // namespace kivotos

// The cooldown file on disk: read once per run, replaced whole. (The rules of its
// content are in cooldown.cpp, which the fuzz target builds alone.)
#include <system_error>

#include "common/atomic_file.hpp"
#include "net/cooldown_file.hpp"

namespace kivotos::net {

Result<CooldownCache> read_cooldown_file(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec) && !ec) return CooldownCache::object();
    auto text = read_file(path);
    if (!text) return Result<CooldownCache>::failure(text.error(), text.code());
    return parse_cooldown_text(*text);
}

bool write_cooldown_file(const std::filesystem::path& path, const CooldownCache& cache) {
    // The run lock makes this worker the only writer.
    return write_file_atomic(path, cache.dump(1)).ok();
}

}  // namespace kivotos::net

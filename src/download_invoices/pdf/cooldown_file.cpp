// The cooldown file on disk: read once per run, replaced whole. (The rules of its
// content are in cooldown.cpp, which the fuzz target builds alone.)
#include <fstream>
#include <sstream>
#include <system_error>

#include "common/atomic_file.hpp"
#include "download_invoices/pdf/cooldown.hpp"

namespace kivotos::pdf {

CooldownCache read_cooldown_file(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return CooldownCache::object();
    std::ifstream in(path, std::ios::binary);
    if (!in) return CooldownCache::object();
    std::stringstream text;
    text << in.rdbuf();
    if (in.bad()) return CooldownCache::object();
    return parse_cooldown_text(text.str());
}

bool write_cooldown_file(const std::filesystem::path& path, const CooldownCache& cache) {
    // The run lock makes this worker the only writer.
    return write_file_atomic(path, cache.dump(1)).ok();
}

}  // namespace kivotos::pdf

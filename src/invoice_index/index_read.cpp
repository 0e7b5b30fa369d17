#include "invoice_index/index_read.hpp"

#include <fstream>
#include <system_error>

#include "invoice_index/record_scan.hpp"

namespace kivotos::index {
namespace {

// Small enough to stay in the processor's cache while its records are read.
constexpr std::size_t READ_PIECE = 256 * 1024;

}  // namespace

FileState read_index_records(const std::filesystem::path& path,
                             const std::function<void(const RowFields&, const RecordSpan&)>& on_row,
                             bool* whole_canonical) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return ec ? FileState::unreadable : FileState::missing;
    std::ifstream in(path, std::ios::binary);
    if (!in) return FileState::unreadable;
    bool read_error = false;
    const bool decoded = scan_index_records(
        [&](std::string& buffer) {
            const std::size_t before = buffer.size();
            buffer.resize(before + READ_PIECE);
            in.read(buffer.data() + before, READ_PIECE);
            const auto got = static_cast<std::size_t>(in.gcount());
            buffer.resize(before + got);
            if (in.bad()) read_error = true;
            return got > 0 && !read_error;
        },
        on_row, whole_canonical);
    return decoded && !read_error ? FileState::read : FileState::unreadable;
}

FileState read_index_file(const std::filesystem::path& path,
                          const std::function<void(const RowFields&)>& on_row) {
    return read_index_records(
        path, [&](const RowFields& fields, const RecordSpan&) { on_row(fields); }, nullptr);
}

}  // namespace kivotos::index

#include "invoice_index/index_read.hpp"

#include "invoice_index/record_scan.hpp"
#include "platform/file_reader.hpp"
#include "platform/platform.hpp"

namespace kivotos::index {
namespace {

// Small enough to stay in the processor's cache while its records are read.
constexpr std::size_t READ_PIECE = 256 * 1024;

IndexFileRead failed(std::string error, std::error_code code) {
    return {FileState::failed, std::move(error), code};
}

}  // namespace

IndexFileRead read_index_records(const std::filesystem::path& path,
                                 const std::function<void(const RowFields&, const RecordSpan&)>& on_row,
                                 bool* whole_canonical) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        if (ec) return failed(platform::system_error_text(ec), ec);
        return {};
    }
    platform::FileReader in(path);
    if (!in.ok()) return failed(in.error(), in.code());
    const bool decoded = scan_index_records(
        [&](std::string& buffer) {
            const std::size_t before = buffer.size();
            buffer.resize(before + READ_PIECE);
            const std::ptrdiff_t got = in.read(buffer.data() + before, READ_PIECE);
            buffer.resize(before + static_cast<std::size_t>(got > 0 ? got : 0));
            return got > 0;
        },
        on_row, whole_canonical);
    // A read that failed ends the scan like the end of the text would: it is told apart here.
    if (!in.ok()) return failed(in.error(), in.code());
    return {decoded ? FileState::read : FileState::undecodable, {}, {}};
}

IndexFileRead read_index_file(const std::filesystem::path& path,
                              const std::function<void(const RowFields&)>& on_row) {
    return read_index_records(
        path, [&](const RowFields& fields, const RecordSpan&) { on_row(fields); }, nullptr);
}

}  // namespace kivotos::index

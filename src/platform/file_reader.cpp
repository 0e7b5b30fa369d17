// The whole-file read, the same everywhere on top of the system's FileReader.
#include "platform/file_reader.hpp"

#include <algorithm>

#include "platform/platform.hpp"

namespace kivotos::platform {
namespace {

constexpr std::size_t READ_PIECE = 64 * 1024;

}  // namespace

FileRead read_whole_file(const std::filesystem::path& path) {
    FileRead result;
    FileReader in(path);
    std::error_code ignored;
    // Only a hint (the size may change while the file is read, and some files have
    // none): room for the last, empty read too, so a file of the size seen is one piece.
    const auto size = std::filesystem::file_size(path, ignored);
    if (!ignored) result.bytes.reserve(static_cast<std::size_t>(size) + READ_PIECE);
    std::size_t used = 0;
    for (;;) {
        // Each read fills all the room there is, at least a piece.
        if (result.bytes.size() < used + READ_PIECE)
            result.bytes.resize(std::max(used + READ_PIECE, result.bytes.capacity()));
        const std::ptrdiff_t n = in.read(result.bytes.data() + used, result.bytes.size() - used);
        if (n <= 0) break;
        used += static_cast<std::size_t>(n);
    }
    if (!in.ok()) {
        result.bytes.clear();
        result.error = in.error();
        result.code = in.code();
        return result;
    }
    result.bytes.resize(used);
    result.ok = true;
    return result;
}

}  // namespace kivotos::platform

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "office/office_key_file.hpp"

// office_key.json as any computer of the office (or anyone with the share) may have left
// it: a file that is taken holds sizes and limits the derivation can live with, and
// written again it reads back the same.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kivotos::office;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto file = parse_office_key_file(text);
    if (!file) return 0;
    if (file->salt.size() != OFFICE_SALT_BYTES || file->check.size() != OFFICE_CHECK_BYTES ||
        !office_key_limits_allowed(file->opslimit, file->memlimit) || file->id().size() != 16)
        __builtin_trap();
    const auto again = parse_office_key_file(format_office_key_file(*file));
    if (!again || !(*again == *file)) __builtin_trap();
    return 0;
}

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pdf/link_rules.hpp"
#include "pdf/pdf_from_json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto pdf = kivotos::pdf::pdf_from_json(std::string_view(reinterpret_cast<const char*>(data), size));
    if (pdf && pdf->rfind("%PDF", 0) != 0) __builtin_trap();
    return 0;
}
